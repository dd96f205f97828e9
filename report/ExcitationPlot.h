#pragma once
// The excitation graph drawn from plain values on any canvas: the frame (title, plot box,
// decade and sub-decade grid, axis labels) and one curve with its knee marker. The screen,
// the printed pages, the page images and the report generator's PDF all draw it this way.

#include "report/Canvas.h"
#include "report/GraphGeometry.h"

#include <optional>
#include <span>

namespace lumo {

// The label font of a graph square (Courier New, extra bold, fixed pitch).
FontSpec graphLabelFont(const Rect& square, bool printing);

// Draws the frame into the square with the label font already selected (its metrics given).
// A shade fills the plot area first (the screen's). Leaves a black pen of width 1 and a black
// brush selected.
GraphLayout drawExcitationFrame(Canvas& c, const Rect& square, const FontMetrics& label,
                                bool printing, const std::optional<Colour>& shade);

// Draws the curve through the points from the first to the last of nonzero current (currents
// raised to 0.001 A and voltages to 1 V), clipped to the plot frame, and, where the knee is a
// finite positive point inside the plot, a square of half-width `half` at it, with the pen and
// brush the caller selected.
void drawExcitationCurve(Canvas& c, const GraphLayout& g, std::span<const double> amps,
                         std::span<const double> volts, double kneeAmps, double kneeVolts,
                         int half);

} // namespace lumo
