#pragma once
// The check a run makes after each ratio test: a measured turns ratio far from the row's
// nameplate usually means the CT is wired on another tap than the row says.

#include "records/luTestPlan.h"

#include <string>
#include <string_view>

namespace lumo {

// How far the measured ratio may stray from the nameplate ratio, as a fraction of it.
inline constexpr double kRatioWarningTolerance = 0.10;

// "Measured 239.5 : 1 against nameplate 120 : 1 — check the tap connection" when the ratio
// the device reported (the text after "RATIO=", "239.50 :1") differs from the row's nameplate
// (primary / secondary) by more than the tolerance; empty when it agrees, and when either is
// unknown (a text that is no number, a nameplate without both parts).
std::string ratioWarning(std::string_view measured, const PlanTest& row);

} // namespace lumo
