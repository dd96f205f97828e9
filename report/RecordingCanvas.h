#pragma once
// A canvas that draws nothing and keeps every call with the state it ran under (pen, brush,
// font, colours), so that tests can check the renderer's geometry by the numbers. Font
// metrics follow a fixed model close to the Liberation faces: the cell height is the one
// asked for, the average character width is 53 % of it (52 % for proportional faces) rounded
// to a unit, and a line's advance is that fraction of the height for every character, rounded
// once for the whole line (as a real font's fractional advances add up). Given a measuring
// canvas, metrics and advances come from it instead (real fonts through a PainterCanvas).

#include "report/Canvas.h"

#include <string>
#include <vector>

namespace lumo {

struct DrawOp {
    enum Kind { Font, Rectangle, Line, Text, TextOut, Image } kind = Text;
    Rect rect;                          // Rectangle, Image; Text: the clip rectangle
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0; // Line; TextOut uses x1, y1
    std::string text;
    unsigned flags = 0;
    // Text, TextOut: where the characters of each line go (wrapped lines included), before any
    // clipping: from the first to the last non-blank, one cell high (empty for a blank line).
    // That is also all the opaque background a line paints.
    std::vector<Rect> lines;
    // State at the time of the call.
    Colour pen;
    int penWidth = 1;
    bool nullPen = false;
    Colour brush;
    bool nullBrush = true;
    FontSpec font;
    FontMetrics metrics;
    Colour textColour;
    Colour background{255, 255, 255};
};

class RecordingCanvas : public Canvas {
  public:
    // `measure`, when given, supplies font metrics and text advances; it is not drawn on and
    // must outlive this canvas.
    explicit RecordingCanvas(const Canvas* measure = nullptr) : measure_(measure) {}

    static FontMetrics modelMetrics(const FontSpec& font);
    static int modelTextWidth(const FontSpec& font, std::string_view line);

    void setPen(Colour colour, int width) override;
    void setNullPen() override { state_.nullPen = true; }
    void setBrush(Colour colour) override;
    void setNullBrush() override { state_.nullBrush = true; }
    void rectangle(const Rect& r) override;
    void line(int x1, int y1, int x2, int y2) override;
    FontMetrics selectFont(const FontSpec& font) override;
    FontMetrics metrics() const override { return state_.metrics; }
    FontMetrics measureFont(const FontSpec& font) const override;
    int textWidth(const FontSpec& font, std::string_view line) const override;
    void setTextColour(Colour colour) override { state_.textColour = colour; }
    void setBackgroundColour(Colour colour) override { state_.background = colour; }
    void drawText(const Rect& r, std::string_view text, unsigned flags = kTextLeft) override;
    void textOut(int x, int y, std::string_view text) override;
    void drawImage(const Rect& r, const QImage& image) override;

    const std::vector<DrawOp>& ops() const { return ops_; }
    std::vector<DrawOp> ofKind(DrawOp::Kind kind) const;
    // Text and TextOut calls whose text contains `part`.
    std::vector<DrawOp> textsContaining(std::string_view part) const;
    // The first text call whose text starts with `prefix`; nullptr when none.
    const DrawOp* firstTextStartingWith(std::string_view prefix) const;
    void clear() { ops_.clear(); }

  private:
    Rect placeLine(int x, int y, std::string_view line) const;

    const Canvas* measure_ = nullptr;
    DrawOp state_;
    std::vector<DrawOp> ops_;
};

} // namespace lumo
