#pragma once
// The accuracy of each tap (records/Accuracy.h) as the words and table cells the Accuracy page
// and lumo-cli accuracy show: UTF-8, numbers in the "C" form whatever the locale.

#include "records/Accuracy.h"

#include <array>
#include <string>
#include <vector>

namespace lumo {

inline constexpr std::size_t kAccuracyColumns = 8;
using AccuracyRow = std::array<std::string, kAccuracyColumns>;

// "% rated", "Ip (A)", "E (V)", "Ie (A)", "Ratio error (%)", "Phase (min)", "Limit", "Result".
const AccuracyRow& accuracyHeadings();

// One point's cells: "100", "600", "10.2", "0.0123" (or "≤ 0.0012" below the curve, "—" beyond
// it), "-0.412 to -0.020" ("beyond the measured curve"),
// "+3.1 to +14.2", "±1 %, ±60 min", "PASS" / "FAIL" / "INCONCLUSIVE (depends on the core's
// loss angle)" / "—". A range whose ends show alike is one figure.
AccuracyRow accuracyRow(const AccuracyPoint& point);

// "Test 1: X1-X5 (600/5)"; "Test 1: no tap name (600/5)", as the Assessment page has it.
std::string accuracyTapHeading(const TapAccuracy& tap);
// The lines above a tap's table: turns ratio, Rct, burden; and below it: effective ALF, the
// largest burden and the C-class equivalent. A tap with a problem has only that.
std::vector<std::string> accuracyTapLines(const TapAccuracy& tap, const CtClass& cls);
std::vector<std::string> accuracyTapFootLines(const TapAccuracy& tap, const CtClass& cls);
// The device's own error table for one burden, as a table under the tap's: the heading ("  The
// device's error table at 2.5 VA, pf 0.8 = 0.100 Ω, beside the range for that burden:"), the
// columns' headings, and a row a current: the figures computed for that burden (as
// accuracyRow), the device's "+0.420* / +18.20" (ratio error %, phase min; "*" estimated) and
// "inside", "outside: ratio" (phase, ratio and phase) or "—" where either is missing.
std::string accuracyDeviceHeading(const DeviceBurdenComparison& comparison);
const AccuracyRow& accuracyDeviceHeadings();
AccuracyRow accuracyDeviceRow(const DevicePoint& point);
// Under the device's tables: the device works its figures out by its own method and sign
// convention, which the record does not give, so they stand beside the range and are not judged.
inline constexpr const char* kDeviceEstimatedNote =
    "  (\"*\": the device's estimate. The device's figures are shown, not judged.)";
// "CT class: 5P20 15VA   Exciting power factor: 0 to 1 (the record holds magnitudes only)".
std::string accuracyClassLine(const AccuracyReport& report);

} // namespace lumo
