#pragma once
// Canvas over a QPainter: the screen widget, a printer, a QImage or a PDF writer. The
// painter is not owned and must stay active while the canvas is used.

#include "report/Canvas.h"

#include <QColor>
#include <QFont>

class QPainter;

namespace lumo {

class PainterCanvas : public Canvas {
  public:
    explicit PainterCanvas(QPainter& painter);

    void setPen(Colour colour, int width) override;
    void setNullPen() override;
    void setBrush(Colour colour) override;
    void setNullBrush() override;
    void rectangle(const Rect& r) override;
    void line(int x1, int y1, int x2, int y2) override;
    FontMetrics selectFont(const FontSpec& font) override;
    FontMetrics metrics() const override { return metrics_; }
    FontMetrics measureFont(const FontSpec& font) const override;
    int textWidth(const FontSpec& font, std::string_view line) const override;
    void setTextColour(Colour colour) override;
    void setBackgroundColour(Colour colour) override;
    void drawText(const Rect& r, std::string_view text, unsigned flags = kTextLeft) override;
    void textOut(int x, int y, std::string_view text) override;
    void drawImage(const Rect& r, const QImage& image) override;

    // The Qt font a report font maps to (pixel size chosen so that the cell height is the
    // one asked for, within one unit).
    static QFont qtFont(const FontSpec& font);

  private:
    void drawLine(int x, int y, int clipRight, const QString& s);

    QPainter& p_;
    QFont font_;
    FontMetrics metrics_;
    QColor text_{Qt::black};
    QColor background_{Qt::white};
};

} // namespace lumo
