#pragma once
// How a later test of a CT compares with its first: the voltage of a curve at a current,
// read on the log-log curve between its measured points, and the signed changes the CT's
// history shows. Plain arithmetic.

#include "library/IndexedRecord.h"

#include <optional>
#include <vector>

namespace lumo {

// The curve's voltage at amps, interpolated linearly in log(amps)-log(volts) between the two
// measured points around it. nullopt when amps lies outside the measured currents (no
// extrapolation) or the curve has no points.
std::optional<double> voltsAtCurrent(const std::vector<CurvePoint>& curve, double amps);

// Signed percentage by which value differs from reference; nullopt when the reference is 0.
std::optional<double> percentChange(double value, double reference);

// The limits past which a test is flagged "investigate", in percent (kept with the library).
struct ChangeLimits {
    double voltsPercent = 10.0;
    double ratioPercent = 0.5;
};

struct TestChange {
    std::optional<double> voltsAtKneeCurrent; // percent; nullopt when a curve does not reach
    std::optional<double> ratio;              // percent; nullopt when a ratio is 0
    bool investigate = false;
};

// The change of test against first, at first's knee current (first's knee by kneeType).
TestChange compareTests(const IndexedTest& test, const IndexedTest& first, int firstKneeType,
                        const ChangeLimits& limits);

} // namespace lumo
