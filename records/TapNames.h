#pragma once
// Tap connection codes 1..10 and their names ("X1-X2" ... "X4-X5"). Plans store the code
// minus 1; records store the code itself.

#include <string>
#include <string_view>

namespace lumo {

inline constexpr int kTapCount = 10;

// Name of a tap code; empty for a code outside 1..10.
std::string tapName(int code);

// Code of a tap name, compared exactly (no trimming, case sensitive); unknown gives 1.
int tapCode(std::string_view name);

// The ten tap names in code order joined by ",": the default report order.
std::string defaultTapOrder();

// The tap code of the n-th (from 1) comma-separated entry of a tap order text. A list with
// fewer than n entries yields its last entry again; n below 1 yields the empty name (code 1).
int tapOrderEntry(std::string_view taporder, int n);

} // namespace lumo
