/*
 * Turns a CT's records into history entries in one pass, remembering the first test seen under
 * each key and comparing tests of later records with it. The input order therefore decides what
 * counts as the reference. A second function collects the distinct taps of the finished history.
 */
#include "library/CtHistory.h"

#include <algorithm>
#include <map>

namespace lumo {

std::vector<HistoryEntry> ctHistory(const std::vector<HistoryRecord>& records,
                                    const ChangeLimits& limits) {
    struct Reference {
        std::size_t record;
        const IndexedTest* test;
        int kneeType;
    };
    // Key: the tap code, or minus the test number where the tap is not known.
    std::map<int, Reference> firsts;
    std::vector<HistoryEntry> out;
    for (std::size_t r = 0; r < records.size(); ++r) {
        const HistoryRecord& rec = records[r];
        HistoryEntry e;
        e.found = rec.found;
        e.kneeType = rec.kneeType;
        for (const IndexedTest& t : rec.tests) {
            HistoryTest h;
            h.test = t;
            h.knee = kneeOfMethod(t, rec.kneeType);
            // Test 2 without a tap gets key -2, which cannot meet a tap code above 0.
            const int key = t.tap != 0 ? t.tap : -t.test;
            // try_emplace leaves an existing key alone, so the earliest test stays the reference.
            // The stored pointer leads into records, which outlives the map.
            const auto first = firsts.try_emplace(key, Reference{r, &t, rec.kneeType}).first;
            // Comparing record numbers, not tests, leaves a tap repeated within its first record
            // without a change.
            if (first->second.record != r) {
                h.change = compareTests(t, *first->second.test, first->second.kneeType, limits);
                h.against = records[first->second.record].found.path;
            }
            e.tests.push_back(std::move(h));
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<int> historyTaps(const std::vector<HistoryEntry>& history) {
    std::vector<int> taps;
    for (const HistoryEntry& e : history)
        for (const HistoryTest& t : e.tests)
            if (std::find(taps.begin(), taps.end(), t.test.tap) == taps.end())
                taps.push_back(t.test.tap);
    std::sort(taps.begin(), taps.end());
    return taps;
}

} // namespace lumo
