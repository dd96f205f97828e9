#include "report/GraphGeometry.h"

#include <algorithm>
#include <cmath>

namespace lumo {

int graphLabelFontHeight(const Rect& square, bool printing) {
    return (square.bottom - square.top) / (printing ? 40 : 35);
}

GraphLayout graphLayout(const Rect& square, const FontMetrics& label) {
    GraphLayout g;
    g.m = std::max(label.cellHeight, label.avgCharWidth);
    g.plot = {square.left + 9 * g.m, square.top + g.m, square.right - g.m, square.bottom - 9 * g.m};
    g.decade = (g.plot.right - g.plot.left) / 4;
    return g;
}

int subDecadeOffset(int n, int decade) {
    return static_cast<int>(std::trunc(std::log10(static_cast<double>(n)) * decade));
}

namespace {
// Truncates toward zero; values from a damaged record (infinite, not a number, absurdly
// large) must not overflow the integer coordinates.
int truncCoordinate(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::trunc(std::clamp(v, -1e7, 1e7)));
}
} // namespace

GraphPointXY mapGraphPoint(const GraphLayout& g, double amps, double volts) {
    const double d = g.decade;
    return {g.plot.left + truncCoordinate(d * std::log10(1000 * amps)),
            g.plot.bottom - truncCoordinate(d * std::log10(volts))};
}

GraphPointXY mapCurvePoint(const GraphLayout& g, double amps, double volts) {
    // The negated tests also catch values that are not numbers.
    return mapGraphPoint(g, !(amps >= 0.001) ? 0.001 : amps, !(volts >= 1) ? 1 : volts);
}

} // namespace lumo
