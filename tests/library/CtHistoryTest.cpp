// A CT's history from its records: every test matched to its line (by tap, by nameplate
// ratio, by place), a nameplate change told instead of compared, a sunken curve found without
// a knee, and the baseline the engineer chooses. On records shaped as the device makes them.

#include "library/CtHistory.h"
#include "core/CFormat.h"
#include "tests/library/LibraryFixtures.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using test::RecordSpec;

std::uint8_t bcd(int v) {
    return static_cast<std::uint8_t>((v / 10) * 16 + v % 10);
}

// The library's view of a record built from spec, its path named by its year.
HistoryRecord historyRecord(RecordSpec spec) {
    spec.deviceShaped = true;
    HistoryRecord h;
    const IndexedRecord r = indexRecord(test::buildRecord(spec));
    h.found.date = r.testDate;
    h.found.path = "/records/20" + std::to_string(spec.year >> 4) + std::to_string(spec.year & 15) +
                   ".tst-lumo";
    h.kneeType = r.kneeType;
    h.tests = r.tests;
    return h;
}

TEST(CtHistoryTest, EveryTestFindsItsLineByTapThenRatioThenPlace) {
    // Tap codes: 2 is X1-X3, 5 is X2-X3 (records/TapNames); 0 is no tap name.
    const std::vector<HistoryRecord> records = {
        historyRecord(
            {.year = bcd(17), .taps = {5, 2}, .nameplates = {600, 400}, .ratios = {120, 80}}),
        // No tap names, the tests the other way round: their nameplates place them.
        historyRecord(
            {.year = bcd(19), .taps = {0, 0}, .nameplates = {400, 600}, .ratios = {80, 120}}),
        // Neither tap names nor nameplates: their places in the record do.
        historyRecord({.year = bcd(21), .taps = {0, 0}, .nameplates = {0, 0}, .ratios = {120, 80}}),
        historyRecord(
            {.year = bcd(23), .taps = {2, 5}, .nameplates = {400, 600}, .ratios = {80, 120}}),
        // A third test that nothing places.
        historyRecord({.year = bcd(24),
                       .taps = {5, 0, 0},
                       .nameplates = {600, 0, 300},
                       .ratios = {120, 80, 60}}),
    };
    const CtHistory h = ctHistory(records, ChangeLimits{});
    ASSERT_EQ(h.lines.size(), 2u);
    EXPECT_EQ(h.lines[0].name, "X1-X3"); // tap order
    EXPECT_EQ(h.lines[1].name, "X2-X3");
    struct Expect {
        std::size_t record, test;
        int line;
        MatchedBy by;
    };
    const Expect expected[] = {
        {0, 0, 1, MatchedBy::Baseline}, {0, 1, 0, MatchedBy::Baseline},
        {1, 0, 0, MatchedBy::Ratio},    {1, 1, 1, MatchedBy::Ratio},
        {2, 0, 1, MatchedBy::Position}, {2, 1, 0, MatchedBy::Position},
        {3, 0, 0, MatchedBy::Tap},      {3, 1, 1, MatchedBy::Tap},
        {4, 0, 1, MatchedBy::Tap},      {4, 1, 0, MatchedBy::Position},
        {4, 2, -1, MatchedBy::None},
    };
    for (const Expect& e : expected) {
        const HistoryTest& t = h.records[e.record].tests[e.test];
        EXPECT_EQ(t.line, e.line) << e.record << " " << e.test;
        EXPECT_EQ(t.matchedBy, e.by) << e.record << " " << e.test;
        // A test set against its line's reference has every figure; the unchanged CT has no flag.
        if (e.by == MatchedBy::Tap || e.by == MatchedBy::Ratio || e.by == MatchedBy::Position) {
            ASSERT_TRUE(t.change && t.change->volts) << e.record << " " << e.test;
            EXPECT_NEAR(t.change->volts->percent, 0, 2) << e.record << " " << e.test;
            EXPECT_EQ(t.change->level, ChangeLevel::None) << e.record << " " << e.test;
            EXPECT_EQ(t.against, "/records/2017.tst-lumo");
        } else {
            EXPECT_FALSE(t.change);
        }
    }
    EXPECT_EQ(h.records[4].tests[2].unmatched,
              "no tap name; nameplate 300/5 fits no tap; no test 3 of the baseline to take its "
              "place");
}

// Two baseline tests of one nameplate leave the ratio undecided: the place decides. A tap the
// baseline lacks starts a line of its own.
TEST(CtHistoryTest, AnUndecidedRatioFallsToThePlaceAndANewTapStartsItsLine) {
    const std::vector<HistoryRecord> records = {
        historyRecord({.year = bcd(17), .taps = {0, 0}, .nameplates = {600, 600}}),
        historyRecord({.year = bcd(19), .taps = {0, 0}, .nameplates = {600, 600}}),
        historyRecord({.year = bcd(20), .taps = {5}, .nameplates = {400}}),
        historyRecord({.year = bcd(21), .taps = {7, 5}, .nameplates = {800, 400}}),
    };
    const CtHistory h = ctHistory(records, ChangeLimits{});
    EXPECT_EQ(h.records[1].tests[1].matchedBy, MatchedBy::Position);
    EXPECT_EQ(h.records[1].tests[1].line, h.records[0].tests[1].line);
    // X2-X3 by its place in 2020 (the nameplate differs, so it is told), by its tap after.
    EXPECT_EQ(h.records[2].tests[0].matchedBy, MatchedBy::Position);
    EXPECT_EQ(h.records[2].tests[0].change->nameplateChange, "nameplate 600/5 \u2192 400/5");
    // X2-X5 meets no open line in its place: a line of its own.
    EXPECT_EQ(h.records[3].tests[0].matchedBy, MatchedBy::First);
    EXPECT_FALSE(h.records[3].tests[0].change);
    EXPECT_EQ(h.records[3].tests[1].matchedBy, MatchedBy::Tap);
    ASSERT_EQ(h.lines.size(), 3u);
    EXPECT_EQ(h.lines[0].name, "X2-X3"); // tap code 5, named by the test that joined it
    EXPECT_EQ(h.lines[1].name, "X2-X5"); // tap code 7
    EXPECT_EQ(h.lines[2].name, "test 2 (600/5)");
}

TEST(CtHistoryTest, ANameplateChangeIsToldNotCompared) {
    const std::vector<HistoryRecord> records = {
        historyRecord({.year = bcd(17), .taps = {5}, .nameplates = {1200}, .ratios = {240}}),
        historyRecord({.year = bcd(21), .taps = {5}, .nameplates = {1000}, .ratios = {200}}),
    };
    const CtHistory h = ctHistory(records, ChangeLimits{});
    const HistoryTest& later = h.records[1].tests[0];
    ASSERT_TRUE(later.change);
    EXPECT_EQ(later.change->nameplateChange, "nameplate 1200/5 \u2192 1000/5");
    EXPECT_FALSE(later.change->ratio) << "a ratio of another nameplate is not a change";
    EXPECT_EQ(later.change->level, ChangeLevel::None);
}

// Without a knee to read at (the sweep stopped below it, or the later one stopped short of its
// current) the curves are compared over the currents both reached: a 20 % drop is flagged
// whatever the knee, a change past half the limit is to watch.
TEST(CtHistoryTest, ADropIsFoundWithoutAKnee) {
    struct Case {
        const char* what;
        int baselinePoints, laterPoints;
        double scale;
        bool atKnee;
        ChangeLevel level;
    };
    const Case cases[] = {
        {"baseline below its knee", 25, 32, 0.8, false, ChangeLevel::Investigate},
        {"later stops short of the knee current", 32, 25, 0.8, false, ChangeLevel::Investigate},
        {"both past the knee", 32, 32, 0.8, true, ChangeLevel::Investigate},
        {"8 % lower: watch", 32, 32, 0.92, true, ChangeLevel::Watch},
        {"8 % lower without a knee: watch", 25, 32, 0.92, false, ChangeLevel::Watch},
        {"2 % lower without a knee", 25, 32, 0.98, false, ChangeLevel::None},
    };
    for (const Case& c : cases) {
        const std::vector<HistoryRecord> records = {
            historyRecord({.year = bcd(17), .points = c.baselinePoints}),
            historyRecord({.year = bcd(21), .voltsScale = c.scale, .points = c.laterPoints}),
        };
        EXPECT_EQ(kneeOfMethod(records[0].tests[0], 1).found(), c.baselinePoints == 32) << c.what;
        const CtHistory h = ctHistory(records, ChangeLimits{});
        const HistoryTest& later = h.records[1].tests[0];
        ASSERT_TRUE(later.change && later.change->volts) << c.what;
        const VoltsChange& v = *later.change->volts;
        // Read between points 15 % apart, at the knee's bend most of all: within 2.5 %.
        EXPECT_NEAR(v.percent, (c.scale - 1) * 100, 2.5) << c.what;
        EXPECT_EQ(v.atKneeCurrent, c.atKnee) << c.what;
        EXPECT_EQ(later.change->level, c.level) << c.what;
        if (!c.atKnee) {
            // The range used: where both sweeps measured.
            EXPECT_LT(v.fromAmps, v.toAmps) << c.what;
            EXPECT_GE(v.currents, 10) << c.what;
            EXPECT_EQ(voltsChangeText(v).find(cformat("%+.2f %% over ", v.percent)), 0u)
                << voltsChangeText(v);
        }
    }
}

TEST(CtHistoryTest, TheBaselineIsTheRecordChosen) {
    const std::vector<HistoryRecord> records = {
        historyRecord({.year = bcd(17)}),
        historyRecord({.year = bcd(19), .voltsScale = 0.92}),
        historyRecord({.year = bcd(21), .voltsScale = 0.8}),
    };
    const CtHistory byFirst = ctHistory(records, ChangeLimits{});
    EXPECT_EQ(byFirst.baseline, 0u);
    EXPECT_EQ(byFirst.records[1].tests[0].change->level, ChangeLevel::Watch);

    const CtHistory bySecond = ctHistory(records, ChangeLimits{}, 1);
    EXPECT_EQ(bySecond.baseline, 1u);
    EXPECT_EQ(bySecond.records[1].tests[0].matchedBy, MatchedBy::Baseline);
    // An older record is set against the baseline too.
    const HistoryTest& older = bySecond.records[0].tests[0];
    ASSERT_TRUE(older.change && older.change->volts);
    EXPECT_NEAR(older.change->volts->percent, (1 / 0.92 - 1) * 100, 2.5);
    EXPECT_EQ(older.change->level, ChangeLevel::Watch);
    EXPECT_EQ(older.against, "/records/2019.tst-lumo");
    EXPECT_NEAR(bySecond.records[2].tests[0].change->volts->percent, (0.8 / 0.92 - 1) * 100, 2.5);

    EXPECT_EQ(historyRecordOfFile(records, "/records/2021.tst-lumo"), 2u);
    EXPECT_FALSE(historyRecordOfFile(records, "/records/1999.tst-lumo"));
}

} // namespace
} // namespace lumo
