#pragma once
// Knee points of an excitation curve by the standards' own definitions, beside the record's
// knee rules (records/ExcitationAnalysis.h, which stay the device's):
//   IEEE C57.13: where the tangent to the curve on log-log axes with equal decades makes 45
//     degrees (ungapped cores) or 30 degrees (gapped cores) with the current axis, that is
//     d(ln V)/d(ln I) = 1 or tan 30 deg;
//   IEC 61869-2: the voltage V at which 10 % more voltage needs 50 % more exciting current,
//     I(1.1 V) = 1.5 I(V).
// Each is read off the measured points' monotone log-log curve (records/LogLogCurve.h), never
// past the measured points; a knee the curve does not reach is absent. The knee is where the
// curve, walked up from its lowest current, first bends past the definition (by more than the
// 1 % its points' digits can tell), so a steep or noisy point above the knee cannot take it
// away. A tangent knee also needs two neighbouring points at least that steep at or below it:
// the tangent at the lowest point is only an estimate from the points above it.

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
