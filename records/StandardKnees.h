#pragma once
// Knee points of an excitation curve by the standards' own definitions, beside the record's
// knee rules (records/ExcitationAnalysis.h, which stay the device's):
//   IEEE C57.13: where the tangent to the curve on log-log axes with equal decades makes 45
//     degrees (ungapped cores) or 30 degrees (gapped cores) with the current axis, that is
//     d(ln V)/d(ln I) = 1 or tan 30 deg;
//   IEC 61869-2: the voltage V at which 10 % more voltage needs 50 % more exciting current,
//     I(1.1 V) = 1.5 I(V).
// Each is read off the measured points' monotone log-log curve (records/LogLogCurve.h), never
// past the measured points; a knee the curve does not reach is absent.
//
// A knee belongs to the bend towards saturation: where the curve falls through the definition
// and stays below it up the curve. Below the knee a core has an ankle, steeper than 45 deg, and
// on a device's points (0.1 mA and 0.1 V counts, about 0.5 % scatter) the counts make its slope
// jitter; a dip of the ankle under a definition is no knee. So:
// - points that are all whole device counts are taken to that resolution: where neighbouring
//   chords steepen by no more than the counts and scatter explain, the curve is drawn along
//   the chord over both (one that bends one way, as a core's does);
// - a tangent knee is looked for above the last chord clearly steeper than its definition (by
//   more than the 1 % the digits tell; the top chord alone is no new ankle), and is where the
//   curve first bends past the definition from there, so a steep or noisy point above the knee
//   cannot take it away. It also needs two neighbouring points at least that steep at or below
//   it: the tangent at the lowest point is only an estimate from the points above it;
// - the IEC knee is where the curve, walked up from its lowest current, first needs 50 % more
//   current for 10 % more voltage (by more than the 1 % its digits tell);
// - on a device's points the knees found so are then placed on a fit of a sum of powers of the
//   voltage with positive weights (records/PowerSeriesFit.h: exponential, flux-limited and
//   power-law saturation alike) where one passes within every point's resolution, which
//   averages the scatter of all the points instead of following the few nearest the knee; the
//   counts are taken as cut off, standing on average for half a count more.

#include "records/ExcitationAnalysis.h"
#include "records/TestResult.h"

#include <optional>
#include <span>
#include <string_view>

namespace lumo {

struct StandardKnees {
    std::optional<KneePoint> ieee45;
    std::optional<KneePoint> ieee30;
    std::optional<KneePoint> iec1050;
};

// Measured points (amps, volts) at the same index, as LogLogCurve takes them.
StandardKnees standardKnees(std::span<const double> amps, std::span<const double> volts);
// A test's 64 data-point slots.
StandardKnees standardKnees(const TestResult& t);

// How every output names the knee a figure came from ("knee by IEEE C57.13 45° tangent").
inline constexpr std::string_view kIeee45KneeName = "IEEE C57.13 45\u00b0 tangent";
inline constexpr std::string_view kIeee30KneeName = "IEEE C57.13 30\u00b0 tangent";
inline constexpr std::string_view kIec1050KneeName = "IEC 61869-2 10/50";

} // namespace lumo
