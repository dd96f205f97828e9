#pragma once
// What an edit changed in a record, one line a change, as a record's versions list them:
// "station: Substation 12 → Substation 14", "test 1 point 5: 0.25 A, 120 V → 0.3 A, 118 V".
// A point is a measured point, numbered as Override Test Data numbers it; the graph grid and
// the knees are worked out from the points and are not told apart. Texts in UTF-8.

#include "records/luTest.h"

#include <string>
#include <vector>

namespace lumo {

std::vector<std::string> recordChanges(const luTest& before, const luTest& after);

} // namespace lumo
