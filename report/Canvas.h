#pragma once
// The drawing surface the report renderer draws on: solid pens and brushes, rectangles,
// lines, fonts chosen by cell height with their metrics, and text with an opaque background.
// All coordinates are device units of the target (screen pixels, printer dots, bitmap
// pixels); nothing is scaled. Implementations: PainterCanvas (QPainter: widget, printer,
// image, PDF) and RecordingCanvas (keeps every call, for tests).

#include <cstdint>
#include <string>
#include <string_view>

class QImage;

namespace lumo {

struct Colour {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Colour&) const = default;
};

// A rectangle as the report computes it: right and bottom are the first units outside.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

struct FontSpec {
    std::string face;   // "Courier New", "Arial"; the platform substitutes what it has
    int cellHeight = 0; // ascent plus descent, device units
    int weight = 400;   // 400 normal, 700 bold, 800 extra bold
    bool fixedPitch = false;
    bool operator==(const FontSpec&) const = default;
};

struct FontMetrics {
    int cellHeight = 0;   // th: what the font really measures, within one unit of the request
    int avgCharWidth = 0; // cw
};

// Text drawing options for drawText.
enum TextFlags : unsigned {
    kTextLeft = 0,
    kTextCenter = 1,    // every line centred in the rectangle
    kTextWordBreak = 2, // long lines wrap at blanks
};

class Canvas {
  public:
    virtual ~Canvas() = default;

    // Solid pen of a width (at least 1); a null pen draws no outlines.
    virtual void setPen(Colour colour, int width) = 0;
    virtual void setNullPen() = 0;
    // Solid brush; a null brush leaves rectangle interiors alone.
    virtual void setBrush(Colour colour) = 0;
    virtual void setNullBrush() = 0;

    // Outline with the current pen, interior with the current brush.
    virtual void rectangle(const Rect& r) = 0;
    virtual void line(int x1, int y1, int x2, int y2) = 0;

    // Selects a font and returns its metrics (also available later through metrics()).
    virtual FontMetrics selectFont(const FontSpec& font) = 0;
    virtual FontMetrics metrics() const = 0;

    // Measuring without selecting or drawing, so a layout can try font sizes: the metrics a
    // font would have, and the advance of one line of text in it. The advance is what the
    // text really takes; it can differ from length x average width by a fraction of a unit
    // per character.
    virtual FontMetrics measureFont(const FontSpec& font) const = 0;
    virtual int textWidth(const FontSpec& font, std::string_view line) const = 0;

    virtual void setTextColour(Colour colour) = 0;
    virtual void setBackgroundColour(Colour colour) = 0;

    // UTF-8 text from the rectangle's top-left corner; a line break (CR, LF or CR LF) starts
    // a new line one cell height lower. Clipped to the rectangle.
    virtual void drawText(const Rect& r, std::string_view text, unsigned flags = kTextLeft) = 0;
    // One line of text with its top-left corner at (x, y); not clipped.
    virtual void textOut(int x, int y, std::string_view text) = 0;

    // A picture stretched into the rectangle with averaging (the logo of printed pages).
    virtual void drawImage(const Rect& r, const QImage& image) = 0;
};

} // namespace lumo
