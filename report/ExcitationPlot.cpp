/*
 * Draws a log-log plot in two steps that share one GraphLayout: the frame step computes and
 * returns it, and the curve step maps its points through it. The order of calls matters, since
 * later drawing covers earlier drawing and each step uses the pen and brush selected last.
 */
#include "report/ExcitationPlot.h"

#include "report/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumo {
namespace {

const char* const kVoltLabels[5] = {"    1 V", "   10 V", " 100 V", "1000 V", "10000 V"};
const char* const kAmpLabels[5] = {" .001 A", " .01 A", " 0.1 A", " 1.0 A", "  10 A"};

} // namespace

FontSpec graphLabelFont(const Rect& square, bool printing) {
    return {"Courier New", graphLabelFontHeight(square, printing), 800, true};
}

GraphLayout drawExcitationFrame(Canvas& c, const Rect& sq, const FontMetrics& lm, bool printing,
                                const std::optional<Colour>& shade) {
    const int gh = lm.cellHeight, gw = lm.avgCharWidth;
    const GraphLayout g = graphLayout(sq, lm);
    const Rect& P = g.plot;
    // One decade length serves both axes. It is a quarter of the plot's width rounded down, so a
    // width of 290 gives 72 and the last vertical line stands 2 units inside the right edge.
    const int D = g.decade;
    const Colour black = paletteColour(kBlack);

    c.drawText(sq, "CT Excitation Plot", kTextCenter);
    // The shade comes before the grid, which it would otherwise cover.
    if (shade) {
        c.setPen(*shade, 2);
        c.setBrush(*shade);
        c.rectangle(P);
    }
    c.setPen(black, printing ? 5 : 2);
    c.setBrush(black);
    // Without a brush the outline leaves the shade visible.
    c.setNullBrush();
    c.rectangle(P);
    c.setBrush(black);
    for (int k = 1; k <= 3; ++k)
        c.line(P.left, P.bottom - k * D, P.right, P.bottom - k * D);
    for (int k = 1; k <= 4; ++k)
        c.line(P.left + k * D, P.top, P.left + k * D, P.bottom);

    c.setPen(black, 1);
    c.setBrush(black);
    for (int d = 0; d <= 4; ++d) {
        c.textOut(P.left - 8 * gw, P.bottom - d * D - gh / 2, kVoltLabels[d]);
        if (d < 4)
            for (int n = 2; n <= 9; ++n) {
                // With a decade of 72, n = 2 lies 21 units above the decade line and n = 9 lies
                // 68.
                const int y = P.bottom - d * D - subDecadeOffset(n, D);
                c.line(P.left, y, P.right, y);
            }
    }
    c.textOut(P.left - 8 * gw, P.bottom - 3 * D - subDecadeOffset(2, D) - gh / 2, "2000 V");
    for (int d = 0; d <= 4; ++d) {
        const int len = static_cast<int>(std::strlen(kAmpLabels[d]));
        // Labels are centred on their decade line, leading blanks included; the last one instead
        // ends at its line, being six characters long.
        const int x = d < 4 ? P.left + d * D - (len * gw) / 2 : P.left + 4 * D - 6 * gw;
        c.textOut(x, P.bottom + gh / 2, kAmpLabels[d]);
        if (d < 4)
            for (int n = 2; n <= 9; ++n) {
                const int x2 = P.left + d * D + subDecadeOffset(n, D);
                c.line(x2, P.top, x2, P.bottom);
            }
    }
    return g;
}

void drawExcitationCurve(Canvas& c, const GraphLayout& g, std::span<const double> amps,
                         std::span<const double> volts, double kneeAmps, double kneeVolts,
                         int half) {
    const std::size_t n = std::min(amps.size(), volts.size());
    // `first` stays n when no current is nonzero, and then no segment is drawn. Currents 0, 0.01,
    // 0, 0.02, 0 give first 1 and last 3, so the zero between them is still joined.
    std::size_t first = n, last = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (amps[i] != 0) {
            if (first == n) first = i;
            last = i;
        }
    }
    GraphPointXY prev{};
    for (std::size_t i = 0; i < n; ++i) {
        const GraphPointXY p = mapCurvePoint(g, amps[i], volts[i]);
        // Only the part inside the plot frame: a point beyond 10 A or 10000 V does not draw
        // past it.
        if (first < n && i > first && i <= last)
            if (const auto part = clipSegment(g.plot, prev, p))
                c.line(part->first.x, part->first.y, part->second.x, part->second.y);
        prev = p;
    }
    // A knee the analysis did not find is stored as 0 and has no place on a log scale: no
    // marker for it.
    if (kneeVolts > 0 && kneeAmps > 0 && std::isfinite(kneeVolts) && std::isfinite(kneeAmps)) {
        // Unlike curve points, the knee is not raised to the axis minimum, so one below 0.001 A or
        // 1 V falls outside the plot and gets no marker.
        const GraphPointXY k = mapGraphPoint(g, kneeAmps, kneeVolts);
        // A knee off the plot is not drawn over the frame.
        const Rect& P = g.plot;
        if (k.x >= P.left && k.x <= P.right && k.y >= P.top && k.y <= P.bottom)
            c.rectangle({k.x - half, k.y - half, k.x + half, k.y + half});
    }
}

} // namespace lumo
