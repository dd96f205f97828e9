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

std::optional<std::pair<GraphPointXY, GraphPointXY>> clipSegment(const Rect& r, GraphPointXY a,
                                                                 GraphPointXY b) {
    // Liang-Barsky: the segment is a + u (b - a), u in [0, 1]; each edge narrows u.
    const double dx = b.x - a.x, dy = b.y - a.y;
    double u0 = 0, u1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {static_cast<double>(a.x - r.left), static_cast<double>(r.right - a.x),
                         static_cast<double>(a.y - r.top), static_cast<double>(r.bottom - a.y)};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0) return std::nullopt; // parallel to this edge and outside it
            continue;
        }
        const double u = q[k] / p[k];
        if (p[k] < 0)
            u0 = std::max(u0, u);
        else
            u1 = std::min(u1, u);
        if (u0 > u1) return std::nullopt;
    }
    const auto at = [&](double u) {
        return GraphPointXY{static_cast<int>(std::lround(a.x + u * dx)),
                            static_cast<int>(std::lround(a.y + u * dy))};
    };
    return std::make_pair(u0 == 0 ? a : at(u0), u1 == 1 ? b : at(u1));
}

} // namespace lumo
