// What an edit changed, as a record's versions tell it: each field's old and new value, an
// overridden point alone (not the graph grid and knees worked out from it), and blanks the
// device pads its texts with changing nothing.

#include "records/RecordChanges.h"
#include "tests/support/BlockBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace lumo {
namespace {

luTest sampleRecord() {
    luTest record;
    test::BlockBuilder(record)
        .tests(2)
        .point(0, 0, 2000, 300)
        .point(0, 1, 200, 200)
        .point(0, 2, 100, 100);
    record.decode();
    // Into the block, so an override's decode keeps them.
    record.station = "Riverside";
    record.writeBack();
    record.namedTaps[0] = 1;
    record.decode();
    record.tests[0].szTestNote = "FULL WINDING";
    return record;
}

TEST(RecordChanges, EachFieldWithItsOldAndNewValue) {
    const struct {
        std::function<void(luTest&)> edit;
        std::vector<std::string> told;
    } cases[] = {
        {[](luTest&) {}, {}},
        {[](luTest& r) { r.station = "Riverside   "; }, {}},
        {[](luTest& r) { r.tests[0].szTestNote = "FULL WINDING        "; }, {}},
        {[](luTest& r) { r.station = "Hillside"; }, {"station: Riverside \u2192 Hillside"}},
        {[](luTest& r) { r.comment = "caf\xE9"; }, {"comment:  \u2192 caf\u00E9"}},
        {[](luTest& r) { r.setKneeType(2); }, {"kneetype: IEC 10/50 \u2192 IEEE 45 Deg"}},
        {[](luTest& r) { r.frequency = 1; }, {"frequency: 60 Hz \u2192 50 Hz"}},
        {[](luTest& r) { r.testnote = "line 1\r\nline 2"; }, {"note pad:  \u2192 line 1 / line 2"}},
        {[](luTest& r) { r.tests[1].nNamePlateNum = 1200; },
         {"test 2 nameplate: 0/0 \u2192 1200/0"}},
        {[](luTest& r) { r.tests[0].nTapConnection = 0; }, {"test 1 tap: X1-X2 \u2192 none"}},
        {[](luTest& r) { r.tests[0].szTestNote = "X1-X5"; },
         {"test 1 note: FULL WINDING \u2192 X1-X5"}},
        {[](luTest& r) { r.overrideDataPoint(0, 31, 0.5, 150); },
         {"test 1 point 31: 0.02 A, 20 V \u2192 0.5 A, 150 V"}},
        {[](luTest& r) { r.numtests = 1; }, {"tests: 2 \u2192 1"}},
    };
    for (const auto& c : cases) {
        const luTest before = sampleRecord();
        luTest after = before;
        c.edit(after);
        EXPECT_EQ(recordChanges(before, after), c.told) << ::testing::PrintToString(c.told);
    }
}

} // namespace
} // namespace lumo
