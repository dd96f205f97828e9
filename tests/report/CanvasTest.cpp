/*
 * Draws through a PainterCanvas into in-memory QImages and judges the result from the font metrics
 * it returns and from single pixels. Each test builds the image, a QPainter on it and a canvas on
 * that painter, in that order, so the painter goes away before the image it paints on. Qt cannot
 * lay out text without a GUI application object, which the fixture sets up once before the first
 * test.
 */
#include "report/GuiApplication.h"
#include "report/PainterCanvas.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace lumo {
namespace {

class PainterCanvasTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensureGuiApplication(); }
};

TEST_F(PainterCanvasTest, FontsComeInTheCellHeightAskedFor) {
    QImage image(50, 50, QImage::Format_RGB32);
    QPainter painter(&image);
    PainterCanvas canvas(painter);
    for (int h : {8, 12, 14, 16, 17, 19, 23, 29, 39, 67, 120}) {
        for (const FontSpec& spec :
             {FontSpec{"Courier New", h, 700, true}, FontSpec{"Courier New", h, 800, true},
              FontSpec{"Arial", h, 400, false}}) {
            const FontMetrics m = canvas.selectFont(spec);
            // One unit of slack leaves room for rounding in the real face: asking for 17 may give
            // anything from 16 to 18.
            EXPECT_NEAR(m.cellHeight, h, 1) << spec.face << " " << h;
            EXPECT_EQ(canvas.metrics().cellHeight, m.cellHeight);
            // The average width is the face's own: about 0.53 of the cell for the fixed face.
            if (spec.fixedPitch)
                EXPECT_NEAR(m.avgCharWidth, 0.53 * h, 1.0) << h;
            else
                EXPECT_GT(m.avgCharWidth, 0);
        }
    }
}

TEST_F(PainterCanvasTest, TextHasAnOpaqueBackgroundLineBreaksAndClipping) {
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    {
        QPainter painter(&image);
        PainterCanvas canvas(painter);
        const FontMetrics m = canvas.selectFont({"Courier New", 20, 700, true});
        canvas.setTextColour({0, 0, 0});
        canvas.setBackgroundColour({255, 255, 255});
        // CR LF counts as one break and the lone CR as another, so this makes three lines; the
        // fourth cell down must still show the blue image.
        canvas.drawText({10, 10, 390, 190}, "W\r\nW\rW");
        // Third line starts two cell heights down; a clipped text stays inside its box.
        EXPECT_EQ(image.pixelColor(10, 10 + 2 * m.cellHeight), Qt::white);
        // The box is 5 units high and the cell about 20, so row 12 gets background while row 16,
        // below the box, stays blue.
        canvas.drawText({200, 10, 390, 15}, "WWWW");
        painter.end();
        EXPECT_EQ(image.pixelColor(10, 10), Qt::white); // cell corner: background
        EXPECT_EQ(image.pixelColor(10, 10 + m.cellHeight), Qt::white);
        EXPECT_EQ(image.pixelColor(10, 10 + 3 * m.cellHeight), QColor(0, 0, 255));
        EXPECT_EQ(image.pixelColor(200, 12), Qt::white);
        EXPECT_EQ(image.pixelColor(200, 16), QColor(0, 0, 255));
    }
}

TEST_F(PainterCanvasTest, RectanglesFillWithTheBrushAndOutlineWithThePen) {
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PainterCanvas canvas(painter);
    canvas.setPen({0, 0, 0}, 2);
    canvas.setBrush({255, 0, 0});
    // The pen of 2 lies wholly inside the box: columns 10 and 11 are black, 12 is the first red
    // one, and 49 is black again.
    canvas.rectangle({10, 10, 50, 50});
    canvas.setNullBrush();
    canvas.rectangle({60, 60, 90, 90});
    painter.end();
    EXPECT_EQ(image.pixelColor(10, 10), Qt::black);
    EXPECT_EQ(image.pixelColor(11, 30), Qt::black);
    EXPECT_EQ(image.pixelColor(12, 30), Qt::red);
    EXPECT_EQ(image.pixelColor(49, 30), Qt::black);
    EXPECT_EQ(image.pixelColor(50, 30), Qt::white); // right edge is outside
    EXPECT_EQ(image.pixelColor(75, 75), Qt::white); // hollow
}

} // namespace
} // namespace lumo
