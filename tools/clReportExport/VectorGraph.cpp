/*
 * Draws excitation graphs through a canvas wrapped around the caller's painter. Texts from the
 * test data become numbers, a square is fitted into the given box, and the frame is drawn first
 * because its layout places the curves. The single graph and the summary share these steps and
 * differ in how many curves they add and in which colours.
 */
#include "tools/clReportExport/VectorGraph.h"

#include "report/ExcitationPlot.h"
#include "report/PainterCanvas.h"

#include <QPainter>

#include <charconv>
#include <cmath>

namespace lumo::reportgen {
namespace {

struct Curve {
    std::vector<double> amps, volts;
    double kneeAmps = 0, kneeVolts = 0;
};

// The knee type selects the field suffix: 1 reads fKneeCur30 and fKneeVtg30, 2 reads the "45"
// pair, and other values read the "10" pair. Unreadable numbers become 0 instead of being skipped,
// so amps and volts keep equal lengths.
Curve curveOf(const TestData& test, int kneetype) {
    Curve c;
    for (const PointRow& row : test.dataPoints) {
        c.amps.push_back(numberOf(row.amps));
        c.volts.push_back(numberOf(row.volts));
    }
    const char* suffix = kneetype == 1 ? "30" : kneetype == 2 ? "45" : "10";
    c.kneeAmps = numberOf(test.get(std::string("fKneeCur") + suffix));
    c.kneeVolts = numberOf(test.get(std::string("fKneeVtg") + suffix));
    return c;
}

// Centred across but kept at the top of the box: left 100, width 500 and height 300 give side 300
// and left 200. The side is truncated to whole units.
Rect squareIn(const QRectF& box) {
    const double side = std::min(box.width(), box.height());
    const int left = static_cast<int>(std::lround(box.left() + (box.width() - side) / 2));
    const int top = static_cast<int>(std::lround(box.top()));
    const int n = static_cast<int>(side);
    return {left, top, left + n, top + n};
}

Colour colourOf(const QColor& q) {
    return {static_cast<std::uint8_t>(q.red()), static_cast<std::uint8_t>(q.green()),
            static_cast<std::uint8_t>(q.blue())};
}

// The printed look: no shade, heavy curves, a knee square of 10 units either side at 300 dpi.
constexpr int kCurvePen = 5;
constexpr int kKneeHalf = 10;

// The label font is selected first because the frame needs its metrics.
GraphLayout frame(PainterCanvas& c, const Rect& sq) {
    const FontMetrics lm = c.selectFont(graphLabelFont(sq, true));
    c.setTextColour({0, 0, 0});
    return drawExcitationFrame(c, sq, lm, true, std::nullopt);
}

void curve(PainterCanvas& c, const GraphLayout& g, const Curve& k, Colour colour) {
    c.setPen(colour, kCurvePen);
    c.setBrush(colour);
    drawExcitationCurve(c, g, k.amps, k.volts, k.kneeAmps, k.kneeVolts, kKneeHalf);
}

} // namespace

double numberOf(const std::string& text) {
    double v = 0;
    const char* b = text.data();
    while (b < text.data() + text.size() && *b == ' ')
        ++b;
    // from_chars ignores the locale, so the decimal separator is a point everywhere. It also
    // accepts "inf" and "nan", hence the finite check; text after the number is ignored.
    const auto [end, ec] = std::from_chars(b, text.data() + text.size(), v);
    return ec == std::errc() && std::isfinite(v) ? v : 0;
}

double drawTestGraph(QPainter& p, const QRectF& box, const TestData& test, int kneetype) {
    const Rect sq = squareIn(box);
    p.save();
    PainterCanvas c(p);
    const GraphLayout g = frame(c, sq);
    curve(c, g, curveOf(test, kneetype), {0, 0, 0});
    p.restore();
    return sq.height();
}

double drawSummaryGraph(QPainter& p, const QRectF& box, const std::vector<TestData>& tests,
                        int kneetype, const std::vector<QColor>& colours) {
    const Rect sq = squareIn(box);
    p.save();
    PainterCanvas c(p);
    const GraphLayout g = frame(c, sq);
    // Stops at the shorter list; later curves are painted over earlier ones in the same frame.
    for (std::size_t i = 0; i < tests.size() && i < colours.size(); ++i)
        if (colours[i].isValid()) curve(c, g, curveOf(tests[i], kneetype), colourOf(colours[i]));
    p.restore();
    return sq.height();
}

} // namespace lumo::reportgen
