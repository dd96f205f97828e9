#pragma once
// A CT's history: its records oldest first, each test set against the CT's first record on
// the same tap (by test number where the taps are not known), with the change figures and
// the "investigate" flag.

#include "library/CurveChange.h"
#include "library/RecordLibrary.h"

#include <optional>
#include <string>
#include <vector>

namespace lumo {

struct HistoryTest {
    IndexedTest test;
    KneeOfMethod knee{"", 0, 0};      // the knee of the record's method
    std::optional<TestChange> change; // nullopt in the first record of its tap
    std::string against;              // the path of the record compared against
};

struct HistoryEntry {
    FoundRecord found;
    int kneeType = 3;
    std::vector<HistoryTest> tests;
};

// records oldest first, as RecordLibrary::history gives them.
std::vector<HistoryEntry> ctHistory(const std::vector<HistoryRecord>& records,
                                    const ChangeLimits& limits);

// The taps a history holds, in code order; 0 stands for tests without a tap.
std::vector<int> historyTaps(const std::vector<HistoryEntry>& history);

} // namespace lumo
