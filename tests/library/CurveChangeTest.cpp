// The arithmetic of a CT's history: a curve read between its points in log-log, the change
// figures and their flag, and the test date a record gives the library.

#include "library/CurveChange.h"
#include "library/IndexedRecord.h"
#include "records/luTest.h"
#include "tests/library/LibraryFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumo {
namespace {

// Checks the library's curve and date arithmetic on small, hand-made inputs whose answers can be
// worked out on paper. The curve tests go from reading volts at one current, to comparing a whole
// test with its baseline, to storing a curve as text. The comparison builds on the reading, so a
// fault in the interpolation shows up in both. The last two tests fill or build a record and check
// the date and figures drawn from it.
TEST(CurveChangeTest, VoltsAtCurrentInterpolatesInLogLogAndNeverExtrapolates) {
    // V = 100 * I^0.5 between the points: log-log interpolation gives it exactly.
    const std::vector<CurvePoint> curve = {{0.01, 10}, {1, 100}, {4, 150}};
    struct Case {
        double amps;
        std::optional<double> volts;
    };
    // At 2 A the current is halfway from 1 to 4 in logarithm, so the volts are 100 * sqrt(1.5),
    // about 122.5; a straight line would give 116.7. Both end points count as inside the curve,
    // while 0.009 and 4.01 lie just outside and give no value.
    const Case cases[] = {
        {0.01, 10.0},
        {0.1, 100 * std::sqrt(0.1)},
        {1, 100.0},
        {2, 100 * std::pow(1.5, 0.5)}, // log-log between (1, 100) and (4, 150)
        {4, 150.0},
        {0.009, std::nullopt},
        {4.01, std::nullopt},
        {0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto v = voltsAtCurrent(curve, c.amps);
        ASSERT_EQ(v.has_value(), c.volts.has_value()) << c.amps;
        if (v) {
            EXPECT_NEAR(*v, *c.volts, 1e-9) << c.amps;
        }
    }
    EXPECT_FALSE(voltsAtCurrent({}, 1));
}

TEST(CurveChangeTest, ChangesAndTheirFlag) {
    IndexedTest first;
    first.curve = {{0.01, 50}, {0.1, 200}, {1, 300}};
    first.knee30Volts = 200;
    first.knee30Amps = 0.1;
    first.ratio = 120;
    // Only the curve is scaled: the copy keeps knee30Volts at 200. An expected -20 % therefore has
    // to come from the curve itself, 160 V against 200 V at the baseline's 0.1 A.
    auto scaled = [&](double volts, double ratio) {
        IndexedTest t = first;
        for (CurvePoint& p : t.curve)
            p.volts *= volts;
        t.ratio = ratio;
        return t;
    };
    struct Case {
        const char* what;
        IndexedTest test;
        // An empty optional means the figure must be absent, not zero: a ratio of 0 must not be
        // reported as a 100 % drop.
        std::optional<double> volts, ratio;
        ChangeLevel level;
    };
    const Case cases[] = {
        {"curve lowered 20 %", scaled(0.8, 120), -20.0, 0.0, ChangeLevel::Investigate},
        {"curve within 1 %", scaled(0.991, 120), -0.9, 0.0, ChangeLevel::None},
        {"curve raised 10.5 %", scaled(1.105, 120), 10.5, 0.0, ChangeLevel::Investigate},
        {"curve lowered 6 %: past half the limit", scaled(0.94, 120), -6.0, 0.0,
         ChangeLevel::Watch},
        {"curve lowered 4.9 %: within half the limit", scaled(0.951, 120), -4.9, 0.0,
         ChangeLevel::None},
        {"ratio up 0.6 %", scaled(1, 120.72), 0.0, 0.6, ChangeLevel::Investigate},
        {"ratio down 0.4 %", scaled(1, 119.52), 0.0, -0.4, ChangeLevel::Watch},
        {"ratio not measured", scaled(1, 0), 0.0, std::nullopt, ChangeLevel::None},
    };
    for (const Case& c : cases) {
        // The baseline goes second. Swapped, the first case would read +25 % (200 against 160)
        // instead of -20 %.
        const TestChange ch = compareTests(c.test, first, 1, ChangeLimits{});
        ASSERT_EQ(ch.volts.has_value(), c.volts.has_value()) << c.what;
        if (c.volts) {
            EXPECT_NEAR(ch.volts->percent, *c.volts, 1e-9) << c.what;
            EXPECT_TRUE(ch.volts->atKneeCurrent) << c.what;
        }
        ASSERT_EQ(ch.ratio.has_value(), c.ratio.has_value()) << c.what;
        if (c.ratio) {
            EXPECT_NEAR(*ch.ratio, *c.ratio, 1e-9) << c.what;
        }
        EXPECT_EQ(ch.level, c.level) << c.what;
    }
    // A curve that stops short of the baseline's knee current is compared over the currents
    // both reach: the median of the changes there.
    IndexedTest shortCurve = scaled(0.8, 120);
    // The curve ends at 0.05 A, below the baseline's knee at 0.1 A. Both points sit 20 % under the
    // baseline, so the median is -20 % too.
    shortCurve.curve = {{0.01, 40}, {0.05, 0.8 * *voltsAtCurrent(first.curve, 0.05)}};
    const auto over = compareTests(shortCurve, first, 1, ChangeLimits{}).volts;
    ASSERT_TRUE(over);
    EXPECT_FALSE(over->atKneeCurrent);
    EXPECT_EQ(over->fromAmps, 0.01);
    EXPECT_EQ(over->toAmps, 0.05);
    EXPECT_EQ(over->currents, 2);
    EXPECT_EQ(voltsChangeText(over), "-20.00 % over 0.0100-0.0500 A (median of 2 currents)");
    // Curves that share no current give no voltage change.
    shortCurve.curve = {{2, 400}, {3, 410}};
    // The baseline ends at 1 A and this curve starts at 2 A, so there is no common range.
    EXPECT_FALSE(compareTests(shortCurve, first, 1, ChangeLimits{}).volts);
}

TEST(CurveChangeTest, CurvesKeepEveryDigitThroughTheirText) {
    // 0.1 + 0.2 differs from 0.3 only in the 17th digit, so text with fewer digits would fail the
    // exact comparisons below.
    const std::vector<CurvePoint> curve = {{0.1 + 0.2, 1.0 / 3}, {12345.678901234567, 1e-7}};
    const auto back = curveFromText(curveText(curve));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].amps, curve[0].amps);
    EXPECT_EQ(back[0].volts, curve[0].volts);
    EXPECT_EQ(back[1].amps, curve[1].amps);
    EXPECT_EQ(back[1].volts, curve[1].volts);
}

TEST(IndexedRecordTest, TestDateAsIso) {
    struct Case {
        std::uint8_t month, day, year;
        const char* iso;
    };
    // Each byte holds two decimal digits, so 0x14 is day 14. Year 0x24 falls in the 2000s and 0x99
    // in the 1900s.
    const Case cases[] = {
        {0x05, 0x14, 0x19, "2019-05-14"}, {0x12, 0x31, 0x99, "1999-12-31"},
        {0x02, 0x29, 0x24, "2024-02-29"}, {0x02, 0x29, 0x23, ""}, // not a leap year
        {0x13, 0x01, 0x20, ""},           {0x00, 0x00, 0x00, ""}, // an empty block
        {0x1A, 0x01, 0x20, ""},                                   // not BCD
    };
    for (const Case& c : cases) {
        luTest r;
        test::BlockBuilder(r).date(c.month, c.day, c.year, 0, 0, 0);
        // The casts make the bytes print as numbers, not characters; they show in decimal, so 0x14
        // appears as 20.
        EXPECT_EQ(isoTestDate(r), c.iso) << int(c.month) << "/" << int(c.day) << "/" << int(c.year);
    }
    luTest legacy;
    // With this flag set the date comes from the text, month first, with a year of two or four
    // digits.
    legacy.isLegacyText = 1;
    for (const auto& [text, iso] :
         {std::pair{"11/24/99 10:00", "1999-11-24"}, std::pair{"3/7/2021", "2021-03-07"},
          std::pair{"24.11.99", ""}, std::pair{" ", ""}}) {
        legacy.testdatetime = text;
        EXPECT_EQ(isoTestDate(legacy), iso) << text;
    }
}

TEST(IndexedRecordTest, KeepsTheFiguresOfEachTest) {
    const IndexedRecord r = indexRecord(test::buildRecord({.taps = {5, 2}, .ratio = 121.2}));
    EXPECT_EQ(r.manufacturer, "Voltran");
    EXPECT_EQ(r.testDate, "2019-05-14");
    EXPECT_EQ(r.kneeType, 1);
    ASSERT_EQ(r.tests.size(), 2u);
    EXPECT_EQ(r.tests[0].test, 1);
    EXPECT_EQ(r.tests[0].tap, 5);
    EXPECT_EQ(r.tests[1].tap, 2);
    // (121.2 - 120) / 120 is 1 %.
    EXPECT_NEAR(r.tests[0].ratioError, 1.0, 1e-9); // signed, against 600/5
    EXPECT_GT(r.tests[0].knee30Amps, 0);
    // The size must hold before the loop, which then requires strictly rising currents with no
    // repeats.
    ASSERT_EQ(r.tests[0].curve.size(), 32u);
    for (std::size_t i = 1; i < r.tests[0].curve.size(); ++i)
        EXPECT_LT(r.tests[0].curve[i - 1].amps, r.tests[0].curve[i].amps);
}

} // namespace
} // namespace lumo
