#pragma once
// How a later test of a CT compares with its baseline: the voltage of a curve at a current,
// read on the log-log curve between its measured points, and the signed changes the CT's
// history shows with their level. Plain arithmetic.

#include "library/IndexedRecord.h"

#include <optional>
#include <string>
#include <vector>

namespace lumo {

// The curve's voltage at amps, interpolated linearly in log(amps)-log(volts) between the two
// measured points around it. nullopt when amps lies outside the measured currents (no
// extrapolation) or the curve has no points.
std::optional<double> voltsAtCurrent(const std::vector<CurvePoint>& curve, double amps);

// The curve's current at volts, read the same way between the two measured points whose
// voltages bracket it (the first such pair, by ascending current). nullopt when volts lies
// outside the measured voltages: never extrapolated.
std::optional<double> ampsAtVolts(const std::vector<CurvePoint>& curve, double volts);

// Signed percentage by which value differs from reference; nullopt when the reference is 0.
std::optional<double> percentChange(double value, double reference);

// The limits past which a test is flagged "investigate", in percent (kept with the library).
// Past half a limit it is to "watch".
struct ChangeLimits {
    double voltsPercent = 10.0;
    double ratioPercent = 0.5;
};

enum class ChangeLevel { None, Watch, Investigate };
// "", "watch", "investigate".
const char* changeLevelText(ChangeLevel level);

// A change of the excitation curve's voltage: at the baseline's knee current where the
// baseline has a knee and both curves reach its current; else the median change of the
// voltage at the same currents over the range both curves cover (from fromAmps to toAmps,
// `currents` measured currents of either curve compared).
struct VoltsChange {
    double percent = 0;
    bool atKneeCurrent = true;
    double fromAmps = 0, toAmps = 0; // equal at the knee current
    int currents = 1;
};
std::optional<VoltsChange> voltsChange(const IndexedTest& test, const IndexedTest& baseline,
                                       int baselineKneeType);

// The median change of volts at the same currents over the range both curves cover; nullopt
// when they share no range.
std::optional<VoltsChange> medianVoltsChange(const std::vector<CurvePoint>& curve,
                                             const std::vector<CurvePoint>& baseline);

struct TestChange {
    std::optional<VoltsChange> volts; // nullopt when the curves share no current
    std::optional<double> ratio;      // percent; nullopt when a ratio is 0 or the nameplate changed
    // "nameplate 1200/5 → 1000/5" when the nameplates differ: two ratios of two nameplates
    // are not compared.
    std::string nameplateChange;
    ChangeLevel level = ChangeLevel::None;
    bool investigate() const { return level == ChangeLevel::Investigate; }
};

// "-20.00 % at 0.0300 A", or "-19.80 % over 0.0012-0.4500 A (median of 14 currents)"; "n/a".
std::string voltsChangeText(const std::optional<VoltsChange>& change);

// "1200/5": a test's nameplate as the history names it; empty without one.
std::string nameplateText(const IndexedTest& test);

// The change of test against baseline (its knee by baselineKneeType).
TestChange compareTests(const IndexedTest& test, const IndexedTest& baseline, int baselineKneeType,
                        const ChangeLimits& limits);

} // namespace lumo
