#pragma once
// The arithmetic of the excitation graph: plot area inside the graph square, decade length,
// sub-decade offsets and the log-log mapping of current (0.001 A to 10 A) and voltage (1 V
// to 10000 V). Pure functions, so the geometry is tested by the numbers.

#include "report/Canvas.h"

#include <optional>
#include <utility>

namespace lumo {

struct GraphLayout {
    int m = 0;      // margin unit: the larger of the label font's cell height and char width
    Rect plot;      // P
    int decade = 0; // D
};

// Label font cell height: a 35th of the square's height on the screen and in page images,
// a 40th on paper.
int graphLabelFontHeight(const Rect& square, bool printing);

GraphLayout graphLayout(const Rect& square, const FontMetrics& label);

// trunc(log10(n) x D), n = 2..9.
int subDecadeOffset(int n, int decade);

struct GraphPointXY {
    int x = 0, y = 0;
};

// x = P.left + trunc(D log10(1000 I)), y = P.bottom - trunc(D log10(V)), no limits.
GraphPointXY mapGraphPoint(const GraphLayout& g, double amps, double volts);
// The same with the current raised to 0.001 A and the voltage to 1 V (curve points).
GraphPointXY mapCurvePoint(const GraphLayout& g, double amps, double volts);

// The part of the segment a-b inside the rectangle (edges included), end points rounded to
// the nearest unit; nothing when the segment misses it. Curves stay inside the plot frame
// this way, whatever was measured.
std::optional<std::pair<GraphPointXY, GraphPointXY>> clipSegment(const Rect& r, GraphPointXY a,
                                                                 GraphPointXY b);

} // namespace lumo
