#include "records/Assessment.h"
#include "core/CFormat.h"
#include "records/TapNames.h"
#include "tests/support/ExcitationModels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lumo {
namespace {

struct Pt {
    double volts, amps;
};

// One test on a tap with nameplate primary/secondary, the measured ratio on the nameplate, in
// phase, and the curve's points from slot 0 up.
TestResult tapTest(const char* tap, int primary, const std::vector<Pt>& curve,
                   double secondary = 5) {
    TestResult t;
    t.nTapConnection = tapCode(tap);
    t.nNamePlateNum = primary;
    t.fNamePlateDen = secondary;
    t.fTestRatio = primary / secondary;
    t.fTestPhase = 0.5;
    for (std::size_t i = 0; i < curve.size(); ++i) {
        t.dpVolts[i] = curve[i].volts;
        t.dpAmps[i] = curve[i].amps;
    }
    return t;
}

luTest recordOf(const std::vector<TestResult>& tests) {
    luTest r;
    r.numtests = static_cast<int>(tests.size());
    for (std::size_t i = 0; i < tests.size(); ++i)
        r.tests[i] = tests[i];
    return r;
}

CtRating ratingOf(const char* cls, std::map<std::string, double> rct = {}) {
    CtRating r;
    const CtClassParse p = parseCtClass(cls);
    EXPECT_TRUE(p.ctClass) << p.error;
    if (p.ctClass) r.ctClass = *p.ctClass;
    r.rctOhms = std::move(rct);
    return r;
}

// The check of that name on test n (from 1).
const CheckOutcome& checkOf(const Assessment& a, int test, std::string_view name) {
    static const CheckOutcome none{"none", CheckResult::Inconclusive, "no such check", {}};
    for (const TapAssessment& t : a.taps)
        if (t.test == test)
            for (const CheckOutcome& c : t.checks)
                if (c.check == name) return c;
    ADD_FAILURE() << "no " << name << " check on test " << test;
    return none;
}

// Knees by the standards' definitions as a test's curve would give them; 0 is none.
StandardKnees kneesAt(double ieee45, double iec1050 = 0) {
    StandardKnees k;
    if (ieee45 > 0) k.ieee45 = KneePoint{ieee45, 0.1};
    if (iec1050 > 0) k.iec1050 = KneePoint{iec1050, 0.1};
    return k;
}

std::string lineOf(const Assessment& a, int test, std::string_view name) {
    return formatCheckLine(a, a.taps.at(static_cast<std::size_t>(test - 1)),
                           checkOf(a, test, name));
}

// A 600/5 full winding and its 300/5 half: half the turns carry half the volts at twice the
// amps for the same flux.
const std::vector<Pt> kFull = {{50, 0.005}, {200, 0.02}, {430, 0.2},
                               {480, 2},    {530, 12},   {600, 60}};
const std::vector<Pt> kHalf = {{25, 0.01}, {100, 0.04}, {215, 0.4},
                               {240, 4},   {265, 24},   {300, 120}};

TEST(ExcitingCurrent, ReadsPointsAndLogLogSpansWithoutExtrapolating) {
    const TestResult t = tapTest("X1-X5", 600, kFull);
    CurveReading r = excitingCurrentAt(t, 430);
    EXPECT_EQ(r.kind, CurveReading::Kind::Value);
    EXPECT_EQ(r.amps, 0.2);
    // 100 V is the geometric middle of 50 V and 200 V, so Ie is that of 0.005 A and 0.02 A.
    r = excitingCurrentAt(t, 100);
    EXPECT_EQ(r.kind, CurveReading::Kind::Value);
    EXPECT_NEAR(r.amps, 0.01, 1e-12);
    // 300 V: f = ln(300/200) / ln(430/200) = 0.405465 / 0.765468 = 0.529696;
    // Ie = 0.02 x 10^0.529696 = 0.067721 A.
    EXPECT_NEAR(excitingCurrentAt(t, 300).amps, 0.067721, 1e-6);
    // Above the highest point: no value. Below the lowest: the lowest point's current bounds it.
    r = excitingCurrentAt(t, 600.5);
    EXPECT_EQ(r.kind, CurveReading::Kind::AboveCurve);
    EXPECT_FALSE(r.hasAmps());
    r = excitingCurrentAt(t, 10);
    EXPECT_EQ(r.kind, CurveReading::Kind::UpperBound);
    EXPECT_EQ(r.amps, 0.005);
    EXPECT_EQ(excitingCurrentAt(TestResult{}, 100).kind, CurveReading::Kind::NoCurve);
}

TEST(ExcitingCurrent, SkipsUnusedSlots) {
    // Slot 1 empty: the span runs from slot 0 to slot 2.
    TestResult t = tapTest("X1-X5", 600, {{50, 0.005}, {0, 0}, {200, 0.02}});
    EXPECT_NEAR(excitingCurrentAt(t, 100).amps, 0.01, 1e-12);
}

TEST(RelayingClass, FullWindingPassesWithTheExampleLine) {
    // C400 at 600/5, Rct 0.30: E = 400 + 20 x 5 x 0.30 = 430 V; Ie(430) = 0.2 A <= 10 A.
    const Assessment a =
        assess(recordOf({tapTest("X1-X5", 600, kFull)}), ratingOf("C400", {{"X1-X5", 0.30}}));
    const CheckOutcome& c = checkOf(a, 1, kCheckClass);
    EXPECT_EQ(c.result, CheckResult::Pass);
    EXPECT_EQ(c.value("V"), 400.0);
    EXPECT_DOUBLE_EQ(*c.value("E"), 430.0);
    EXPECT_EQ(c.value("Ie"), 0.2);
    EXPECT_EQ(c.value("limit"), 10.0);
    EXPECT_EQ(lineOf(a, 1, kCheckClass),
              "C400 at X1-X5 (600/5, Rct 0.30 ohm as measured): E = 400 + 100 x "
              "0.30 = 430 V; Ie(430 V) = 0.2 A <= 10 A: PASS");
}

TEST(RelayingClass, LowerTapScalesTheVoltageByItsTurns) {
    // Listed first, X1-X3 is still not the full winding: X1-X5 has the larger ratio.
    // V = 400 x 60/120 = 200 V; E = 200 + 100 x 0.15 = 215 V; Ie(215) = 0.4 A on the half curve.
    const Assessment a =
        assess(recordOf({tapTest("X1-X3", 300, kHalf), tapTest("X1-X5", 600, kFull)}),
               ratingOf("C400", {{"X1-X5", 0.30}, {"X1-X3", 0.15}}));
    EXPECT_EQ(a.fullTap, "X1-X5");
    const CheckOutcome& c = checkOf(a, 1, kCheckClass);
    EXPECT_EQ(c.result, CheckResult::Pass);
    EXPECT_DOUBLE_EQ(*c.value("V"), 200.0);
    EXPECT_DOUBLE_EQ(*c.value("E"), 215.0);
    EXPECT_EQ(lineOf(a, 1, kCheckClass), "C400 at X1-X3 (300/5, Rct 0.15 ohm as measured): V = 400 "
                                         "x 300/600 = 200 V; E = 200 + 100 x "
                                         "0.15 = 215 V; Ie(215 V) = 0.4 A <= 10 A: PASS");
}

TEST(RelayingClass, FailsAboveTenAmpsAndStaysOpenWhereTheCurveEnds) {
    const luTest rec = recordOf({tapTest("X1-X5", 600, kFull)});
    // C500: E = 500 + 100 x 0.30 = 530 V; Ie(530) = 12 A > 10 A.
    Assessment a = assess(rec, ratingOf("C500", {{"X1-X5", 0.30}}));
    EXPECT_EQ(checkOf(a, 1, kCheckClass).result, CheckResult::Fail);
    EXPECT_EQ(lineOf(a, 1, kCheckClass),
              "C500 at X1-X5 (600/5, Rct 0.30 ohm as measured): E = 500 + 100 x "
              "0.30 = 530 V; Ie(530 V) = 12 A > 10 A: FAIL");
    EXPECT_EQ(a.overall, Verdict::NotOk);
    // C600: E = 630 V, above the highest point (600 V): no value.
    a = assess(rec, ratingOf("C600", {{"X1-X5", 0.30}}));
    const CheckOutcome& c = checkOf(a, 1, kCheckClass);
    EXPECT_EQ(c.result, CheckResult::Inconclusive);
    EXPECT_EQ(c.reason, "the curve does not reach E");
    ASSERT_TRUE(c.figure("Ie"));
    EXPECT_FALSE(c.figure("Ie")->value);
    EXPECT_EQ(lineOf(a, 1, kCheckClass),
              "C600 at X1-X5 (600/5, Rct 0.30 ohm as measured): E = 600 + 100 x 0.30 = 630 V; "
              "Ie(630 V) = no "
              "value, limit 10 A: INCONCLUSIVE (the curve does not reach E)");
}

TEST(RelayingClass, UnknownRctLetsAFailStandAndOpensAPass) {
    const luTest rec = recordOf({tapTest("X1-X5", 600, kFull)});
    // Rct = 0: C400 gives E = 400 V, Ie below 0.2 A: a pass that a real Rct could undo.
    Assessment a = assess(rec, ratingOf("C400"));
    const CheckOutcome& open = checkOf(a, 1, kCheckClass);
    EXPECT_EQ(open.result, CheckResult::Inconclusive);
    EXPECT_EQ(open.reason, "Rct not known");
    EXPECT_FALSE(open.value("Rct"));
    EXPECT_DOUBLE_EQ(*open.value("E"), 400.0);
    EXPECT_EQ(a.overall, Verdict::Incomplete);
    // C530 with Rct = 0: E = 530 V, Ie = 12 A > 10 A; a real Rct only raises E.
    a = assess(rec, ratingOf("C530"));
    EXPECT_EQ(checkOf(a, 1, kCheckClass).result, CheckResult::Fail);
    EXPECT_EQ(lineOf(a, 1, kCheckClass), "C530 at X1-X5 (600/5, Rct not known): E = 530 + 100 x "
                                         "0 = 530 V; Ie(530 V) = 12 A > 10 A: FAIL");
}

TEST(RelayingClass, RctComesFromTheRatingElseTheMeasuredWindingResistance) {
    TestResult t = tapTest("X1-X5", 600, kFull);
    t.uTestType = kTestWindingRes;
    t.fWindingRes = 300; // milliohms
    // The record's 0.30 ohm: E = 430 V.
    Assessment a = assess(recordOf({t}), ratingOf("C400"));
    EXPECT_EQ(checkOf(a, 1, kCheckClass).value("Rct"), 0.3);
    EXPECT_EQ(checkOf(a, 1, kCheckClass).result, CheckResult::Pass);
    // The rating's 0.5 ohm wins: E = 450 V.
    a = assess(recordOf({t}), ratingOf("C400", {{"X1-X5", 0.5}}));
    EXPECT_DOUBLE_EQ(*checkOf(a, 1, kCheckClass).value("E"), 450.0);
    // Not measured (no winding resistance test): not known.
    t.uTestType = 0;
    a = assess(recordOf({t}), ratingOf("C400"));
    EXPECT_FALSE(checkOf(a, 1, kCheckClass).value("Rct"));
}

TEST(RelayingClass, OneAmpSecondaryTakesIsnFromTheNameplate) {
    // 600/1: limit = 0.1 x 20 x 1 = 2 A; E = 400 + 20 x 1 x 0.30 = 406 V.
    const Assessment a =
        assess(recordOf({tapTest("X1-X5", 600, kFull, 1)}), ratingOf("C400", {{"X1-X5", 0.30}}));
    const CheckOutcome& c = checkOf(a, 1, kCheckClass);
    EXPECT_EQ(c.value("limit"), 2.0);
    EXPECT_DOUBLE_EQ(*c.value("E"), 406.0);
    EXPECT_EQ(c.result, CheckResult::Pass);
}

TEST(RelayingClass, KClassKneeAgainstSeventyPercentOfTheTapVoltage) {
    TestResult full = tapTest("X1-X5", 600, kFull), half = tapTest("X1-X3", 300, kHalf);
    // 300 V >= 0.7 x 400 = 280 V; 130 V < 0.7 x 200 = 140 V.
    const Assessment a =
        assess(recordOf({full, half}), ratingOf("K400", {{"X1-X5", 0.30}, {"X1-X3", 0.15}}),
               std::vector{kneesAt(300), kneesAt(130)});
    EXPECT_EQ(checkOf(a, 1, kCheckKneeClass).result, CheckResult::Pass);
    EXPECT_EQ(checkOf(a, 2, kCheckKneeClass).result, CheckResult::Fail);
    EXPECT_DOUBLE_EQ(*checkOf(a, 2, kCheckKneeClass).value("limit"), 140.0);
    EXPECT_EQ(lineOf(a, 2, kCheckKneeClass),
              "K400 knee at X1-X3: knee by IEEE C57.13 45° tangent: 130 V; 130 V < 0.7 x 200 V = "
              "140 V: FAIL");
    // A K class is a C class too.
    EXPECT_EQ(checkOf(a, 1, kCheckClass).result, CheckResult::Pass);
    // A C class has no knee check.
    const Assessment c = assess(recordOf({full, half}), ratingOf("C400"));
    for (const CheckOutcome& k : c.taps[0].checks)
        EXPECT_NE(k.check, kCheckKneeClass);
}

TEST(TClass, IsNotApplicableAndLeavesTheVerdictToTheOtherChecks) {
    TestResult full = tapTest("X1-X5", 600, kFull), half = tapTest("X1-X3", 300, kHalf);
    full.fKneeVtg45 = 360; // 360 / 120 = 3 V per turn
    half.fKneeVtg45 = 180; // 180 / 60 = 3 V per turn
    const Assessment a = assess(recordOf({full, half}), ratingOf("T200"));
    EXPECT_EQ(checkOf(a, 1, kCheckClass).result, CheckResult::NotApplicable);
    EXPECT_EQ(lineOf(a, 1, kCheckClass), "T200 at X1-X5: N/A (ratio by test only)");
    EXPECT_EQ(a.overall, Verdict::Ok);
}

// A protective-class curve for a 600/5 winding.
const std::vector<Pt> kProtective = {{30, 0.01}, {90, 2}, {150, 8}, {200, 50}};

TEST(ProtectiveClass, CompositeErrorAndRatioAtTheAccuracyLimit) {
    // 5P20 15VA, Rct 0.30: Zb = 15 / 5^2 = 0.6 ohm at pf 0.8; E = 20 x 5 x |0.30 + 0.48 +
    // j0.36| = 85.9 V by the vector sum (90 V by adding them as numbers); Ie(85.9) = 1.6 A;
    // composite 1.6 %; ratio 120.24 against 120: +0.2 % <= 1 %.
    TestResult t = tapTest("X1-X5", 600, kProtective);
    t.fTestRatio = 120.24;
    const Assessment a = assess(recordOf({t}), ratingOf("5P20 15VA", {{"X1-X5", 0.30}}));
    const CheckOutcome& c = checkOf(a, 1, kCheckClass);
    EXPECT_EQ(c.result, CheckResult::Pass);
    EXPECT_DOUBLE_EQ(*c.value("Zb"), 0.6);
    EXPECT_DOUBLE_EQ(*c.value("pf"), 0.8);
    EXPECT_NEAR(*c.value("E"), 100 * std::sqrt(0.78 * 0.78 + 0.36 * 0.36), 1e-9);
    EXPECT_NEAR(*c.value("composite"), 1.598, 0.001);
    EXPECT_EQ(lineOf(a, 1, kCheckClass),
              "5P20 15VA at X1-X5 (600/5, Rct 0.30 ohm as measured): Zb = 15 / 5^2 = 0.6 ohm at pf "
              "0.8; E = "
              "20 x 5 x |0.30 + 0.48 + j0.36| = 85.9 V; Ie(85.9 V) = 1.6 A; composite = 1.6 / 100 "
              "= 1.6 % <= 5 %; ratio +0.2000 % within 1 %: PASS");

    const struct {
        const char* cls;
        double ratio;
        const char* rct; // "" for not known
        CheckResult result;
        const char* reason;
    } cases[] = {
        // Zb = 30 / 25 = 1.2 ohm; E = 100 x |0.30 + 0.96 + j0.72| = 145 V; Ie = 7.3 A: 7.3 %.
        {"5P20 30VA", 120.24, "0.30", CheckResult::Fail, "composite error above the limit"},
        {"10P20 30VA", 120.24, "0.30", CheckResult::Pass, "every condition holds"},
        // Ratio +2 %: beyond 1 % (5P), within 3 % (10P).
        {"5P20 15VA", 122.4, "0.30", CheckResult::Fail, "ratio error beyond 1 %"},
        {"10P20 15VA", 122.4, "0.30", CheckResult::Pass, "every condition holds"},
        // Rct = 0: E = 100 x |0.6| = 60 V; Ie below 2 A passes, but proves nothing.
        {"5P20 15VA", 120.24, "", CheckResult::Inconclusive, "Rct not known"},
        // Rct = 0 and 30VA: E = 120 V, Ie = 2 x 4^(ln(120/90)/ln(150/90)) = 4.4 A: 4.4 %.
        {"5P20 30VA", 120.24, "", CheckResult::Inconclusive, "Rct not known"},
        {"5P20 30VA", 0, "0.30", CheckResult::Fail, "composite error above the limit"},
        {"5P20 15VA", 0, "0.30", CheckResult::Inconclusive, "ratio not measured"},
    };
    for (const auto& k : cases) {
        t.fTestRatio = k.ratio;
        std::map<std::string, double> rct;
        if (*k.rct) rct["X1-X5"] = std::stod(k.rct);
        const Assessment b = assess(recordOf({t}), ratingOf(k.cls, rct));
        const CheckOutcome& c = checkOf(b, 1, kCheckClass);
        EXPECT_EQ(c.result, k.result) << k.cls << " ratio " << k.ratio << " Rct " << k.rct;
        EXPECT_EQ(c.reason, k.reason) << k.cls << " ratio " << k.ratio << " Rct " << k.rct;
    }
}

// A PX curve for a 600/5 winding and the same core seen from its 300/5 tap.
const std::vector<Pt> kPxFull = {{100, 0.005}, {400, 0.04}, {440, 0.5}, {480, 5}};
const std::vector<Pt> kPxHalf = {{50, 0.01}, {200, 0.08}, {220, 1}, {240, 10}};

TEST(PxClass, KneeExcitingCurrentRctAndRatio) {
    // Knee 420 V >= Ek 400 V; Ie(400) = 0.04 A <= 0.05 A; Rct 0.55 <= 0.6; ratio 120.12
    // against 120: +0.1 % <= 0.25 %.
    TestResult t = tapTest("X1-X5", 600, kPxFull);
    t.fTestRatio = 120.12;
    const char* cls = "PX Ek=400 Ie=0.05 Rct=0.6";
    Assessment a =
        assess(recordOf({t}), ratingOf(cls, {{"X1-X5", 0.55}}), std::vector{kneesAt(0, 420)});
    EXPECT_EQ(checkOf(a, 1, kCheckClass).result, CheckResult::Pass);
    EXPECT_EQ(
        lineOf(a, 1, kCheckClass),
        "PX Ek=400 Ie=0.05 Rct=0.6 at X1-X5 (600/5, Rct 0.55 ohm as measured): knee by IEC 61869-2 "
        "10/50: 420 V; 420 V >= Ek 400 V; Ie(400 V) = 0.04 A <= 0.05 A; Rct 0.55 <= 0.60 "
        "ohm; ratio +0.1000 % within 0.25 %: PASS");
    // The ratio check of a PX class defaults to 0.25 %.
    EXPECT_EQ(checkOf(a, 1, kCheckRatio).value("tolerance"), 0.25);

    const struct {
        const char* cls;
        double knee, ratio;
        std::optional<double> rct;
        CheckResult result;
        const char* reason;
    } cases[] = {
        {cls, 380, 120.12, 0.55, CheckResult::Fail, "knee below Ek"},
        {"PX Ek=400 Ie=0.03 Rct=0.6", 420, 120.12, 0.55, CheckResult::Fail,
         "Ie(Ek) above the rated Ie"},
        {cls, 420, 120.12, 0.7, CheckResult::Fail, "Rct above the rated Rct"},
        {cls, 420, 120.12, std::nullopt, CheckResult::Inconclusive, "Rct not known"},
        // Without a rated Rct there is nothing to compare the winding with.
        {"PX Ek=400 Ie=0.05", 420, 120.12, std::nullopt, CheckResult::Pass,
         "every condition holds"},
        {cls, 420, 120.36, 0.55, CheckResult::Fail, "ratio error beyond 0.25 %"}, // +0.3 %
        {cls, 0, 120.12, 0.55, CheckResult::Inconclusive,
         "no knee by IEC 61869-2 10/50 on the curve"},
        {cls, 380, 120.12, std::nullopt, CheckResult::Fail, "knee below Ek"},
    };
    for (const auto& k : cases) {
        t.fTestRatio = k.ratio;
        std::map<std::string, double> rct;
        if (k.rct) rct["X1-X5"] = *k.rct;
        a = assess(recordOf({t}), ratingOf(k.cls, rct), std::vector{kneesAt(0, k.knee)});
        const CheckOutcome& c = checkOf(a, 1, kCheckClass);
        EXPECT_EQ(c.result, k.result) << k.cls << " knee " << k.knee << " ratio " << k.ratio;
        EXPECT_EQ(c.reason, k.reason) << k.cls << " knee " << k.knee << " ratio " << k.ratio;
    }
}

TEST(ProtectiveClasses, TapsScaleTheRatingByTheirTurns) {
    // X1-X3 has half the turns of X1-X5: Ek = 400 x 300/600 = 200 V; the rated Ie at the same
    // flux doubles to 0.1 A; Ie(200) = 0.08 A on the half curve. The rated Rct is the full
    // winding's and is not compared at the tap.
    TestResult full = tapTest("X1-X5", 600, kPxFull), half = tapTest("X1-X3", 300, kPxHalf);
    Assessment a =
        assess(recordOf({full, half}), ratingOf("PX Ek=400 Ie=0.05 Rct=0.6", {{"X1-X5", 0.55}}),
               std::vector{kneesAt(0, 420), kneesAt(0, 210)});
    const CheckOutcome& px = checkOf(a, 2, kCheckClass);
    EXPECT_EQ(px.result, CheckResult::Pass) << px.reason;
    EXPECT_DOUBLE_EQ(*px.value("Ek"), 200.0);
    EXPECT_DOUBLE_EQ(*px.value("IeLimit"), 0.1);
    EXPECT_FALSE(px.value("RctLimit"));
    EXPECT_EQ(lineOf(a, 2, kCheckClass),
              "PX Ek=400 Ie=0.05 Rct=0.6 at X1-X3 (300/5, Rct not known): Ek = 400 x 300/600 = "
              "200 V; Ie limit = 0.05 x 600/300 = 0.1 A; knee by IEC 61869-2 10/50: 210 V; 210 V "
              ">= Ek 200 V; Ie(200 V) = 0.08 A <= 0.1 A; ratio 0.0000 % within 0.25 %: PASS");
    // 5P20 15VA at the half tap: its burden voltage halves, Zb = 0.6 x 300/600 = 0.3 ohm.
    a = assess(recordOf({full, half}), ratingOf("5P20 15VA", {{"X1-X3", 0.2}}));
    EXPECT_DOUBLE_EQ(*checkOf(a, 2, kCheckClass).value("Zb"), 0.3);
    // 20 x 5 x |0.2 + 0.24 + j0.18|
    EXPECT_NEAR(*checkOf(a, 2, kCheckClass).value("E"), 100 * std::hypot(0.44, 0.18), 1e-9);
}

TEST(MeteringClass, ABoundThatPassesOrAsksForInjectionButNeverFails) {
    // 0.3B0.5, Rct 0.5: E = 5 x (0.5 + 0.5) = 5 V, below the lowest point (10 V, 0.005 A):
    // Ie <= 0.005 A, adding 0.005 / 5 x 100 = 0.1 % to |ratio error|.
    TestResult t = tapTest("X1-X5", 600, {{10, 0.005}, {100, 0.05}});
    t.fTestRatio = 120.12; // +0.1 %: bound 0.2 % <= 0.3 %
    Assessment a = assess(recordOf({t}), ratingOf("0.3B0.5", {{"X1-X5", 0.5}}));
    EXPECT_EQ(checkOf(a, 1, kCheckClass).result, CheckResult::Pass);
    EXPECT_NEAR(*checkOf(a, 1, kCheckClass).value("bound"), 0.2, 1e-9);
    EXPECT_EQ(lineOf(a, 1, kCheckClass),
              "0.3B0.5 at X1-X5 (600/5, Rct 0.50 ohm as measured): E = 5 x (0.5 + 0.50) = 5 V; "
              "Ie(5 V) <= "
              "0.005 A (below the curve); bound = 0.10 + 0.005 / 5 x 100 = 0.2 % <= 0.3 %: PASS");

    const struct {
        double ratio;
        std::optional<double> rct;
        const char* reason;
    } open[] = {
        {120.30, 0.5, "needs a current-injection test"}, // 0.25 + 0.1 = 0.35 % > 0.3 %
        {114.0, 0.5, "needs a current-injection test"},  // -5 %: far out, still not a FAIL
        {120.12, std::nullopt, "Rct not known"},         // E = 2.5 V, bound 0.2 %
        {0, 0.5, "ratio not measured"},
    };
    for (const auto& k : open) {
        t.fTestRatio = k.ratio;
        std::map<std::string, double> rct;
        if (k.rct) rct["X1-X5"] = *k.rct;
        a = assess(recordOf({t}), ratingOf("0.3B0.5", rct));
        EXPECT_EQ(checkOf(a, 1, kCheckClass).result, CheckResult::Inconclusive) << k.ratio;
        EXPECT_EQ(checkOf(a, 1, kCheckClass).reason, k.reason) << k.ratio;
        EXPECT_FALSE(checkOf(a, 1, kCheckClass).remedy.empty()) << k.ratio;
    }
}

TEST(KneePerTurn, EachTapAgainstTheMedianOfTheRecord) {
    // Volts per turn: 360 / 120 = 3, 180 / 60 = 3, 75 / 20 = 3.75; median 3.
    // X1-X2 deviates by +25 %: beyond 10 %, within 30 %.
    TestResult a5 = tapTest("X1-X5", 600, kFull), a3 = tapTest("X1-X3", 300, kHalf),
               a2 = tapTest("X1-X2", 100, {});
    const luTest rec = recordOf({a5, a3, a2});
    const std::vector knees = {kneesAt(360), kneesAt(180), kneesAt(75)};
    CtRating r = ratingOf("C400");
    Assessment a = assess(rec, r, knees);
    EXPECT_EQ(checkOf(a, 1, kCheckKneePerTurn).result, CheckResult::Pass);
    EXPECT_EQ(checkOf(a, 2, kCheckKneePerTurn).result, CheckResult::Pass);
    EXPECT_EQ(checkOf(a, 3, kCheckKneePerTurn).result, CheckResult::Fail);
    EXPECT_DOUBLE_EQ(*checkOf(a, 3, kCheckKneePerTurn).value("median"), 3.0);
    EXPECT_DOUBLE_EQ(*checkOf(a, 3, kCheckKneePerTurn).value("deviation"), 25.0);
    EXPECT_EQ(lineOf(a, 3, kCheckKneePerTurn),
              "Knee per turn X1-X2: knee by IEEE C57.13 45° tangent: 75 V; 75 V / 20.00 = 3.75 V "
              "against the median 3 V (+25.0 %) beyond 10 %: FAIL");
    r.kneeTolerancePercent = 30;
    a = assess(rec, r, knees);
    EXPECT_EQ(checkOf(a, 3, kCheckKneePerTurn).result, CheckResult::Pass);

    // Two taps: the median is their mean, 3.375; each is 11.1 % off it.
    a = assess(recordOf({a5, a2}), ratingOf("C400"), std::vector{knees[0], knees[2]});
    EXPECT_DOUBLE_EQ(*checkOf(a, 1, kCheckKneePerTurn).value("median"), 3.375);
    EXPECT_EQ(checkOf(a, 1, kCheckKneePerTurn).result, CheckResult::Fail);

    // One tap has nothing to compare with; a tap without a knee cannot be judged.
    a = assess(recordOf({a5, a2}), ratingOf("C400"), std::vector{knees[0]});
    EXPECT_EQ(checkOf(a, 1, kCheckKneePerTurn).result, CheckResult::NotApplicable);
    EXPECT_EQ(checkOf(a, 2, kCheckKneePerTurn).result, CheckResult::Inconclusive);
    EXPECT_EQ(checkOf(a, 2, kCheckKneePerTurn).reason,
              "no knee by IEEE C57.13 45° tangent on the curve");
}

TEST(StandardKneesInTheAssessment, ChecksReadTheCurvesKneesAndShowTheRecordsWhereTheyDiffer) {
    // A smooth curve on the full winding and the same core seen from its half tap.
    const test::ExcitationModel model = test::excitationModels()[0];
    const test::Measurement m = test::measure(model, 30);
    std::vector<Pt> fullCurve, halfCurve;
    for (std::size_t i = 0; i < m.amps.size(); ++i) {
        fullCurve.push_back({m.volts[i], m.amps[i]});
        halfCurve.push_back({m.volts[i] / 2, m.amps[i] * 2});
    }
    TestResult full = tapTest("X1-X5", 600, fullCurve);
    const TestResult half = tapTest("X1-X3", 300, halfCurve);
    const StandardKnees k = standardKnees(full);
    ASSERT_TRUE(k.ieee45 && k.iec1050);
    EXPECT_NEAR(k.ieee45->volts / test::modelKnees(model).ieee45, 1, 0.01);
    const std::map<std::string, double> rct = {{"X1-X5", 0.1}, {"X1-X3", 0.05}};

    // The record's own knees (the device's rules) at these fractions of the standard's: shown
    // beside it only beyond 2 %.
    const struct {
        double recordFraction;
        bool shown;
    } cases[] = {{0, false}, {1.019, false}, {0.981, false}, {1.03, true}, {0.95, true}};
    // Volts as the lines write them between 10 and 100: one decimal, none when it is 0.
    const auto volts = [](double v) {
        std::string s = cformat("%.1f", v);
        if (s.ends_with(".0")) s.resize(s.size() - 2);
        return s + " V";
    };
    for (const auto& c : cases) {
        full.fKneeVtg45 = c.recordFraction * k.ieee45->volts;
        full.fKneeVtg10 = c.recordFraction * k.iec1050->volts;
        const auto expect = [&](const Assessment& a, std::string_view check, const char* name,
                                const char* label, double standard, double record) {
            const std::string line = lineOf(a, 1, check);
            const std::string knee =
                std::string("knee by ") + name + ": " + volts(standard) +
                (c.shown ? " (record's " + std::string(label) + " knee: " + volts(record) + ")"
                         : std::string()) +
                "; ";
            EXPECT_NE(line.find(knee), std::string::npos) << line << "\nwants " << knee;
        };
        // 0.7 x 60 V = 42 V, and the knees per turn agree: both pass on the curve's knee.
        const Assessment kClass = assess(recordOf({full, half}), ratingOf("K60", rct));
        const CheckOutcome& kneeClass = checkOf(kClass, 1, kCheckKneeClass);
        EXPECT_EQ(kneeClass.result, CheckResult::Pass);
        EXPECT_EQ(kneeClass.value("Vk45"), k.ieee45->volts);
        EXPECT_EQ(kneeClass.value("recordVk45"),
                  c.recordFraction > 0 ? std::optional(full.fKneeVtg45) : std::nullopt);
        EXPECT_EQ(checkOf(kClass, 1, kCheckKneePerTurn).result, CheckResult::Pass);
        EXPECT_NEAR(*checkOf(kClass, 1, kCheckKneePerTurn).value("deviation"), 0, 1e-9);
        for (const std::string_view check : {kCheckKneeClass, kCheckKneePerTurn})
            expect(kClass, check, "IEEE C57.13 45\u00b0 tangent", "IEEE 45 Deg", k.ieee45->volts,
                   full.fKneeVtg45);
        // A PX class reads the IEC knee.
        const Assessment px = assess(recordOf({full, half}), ratingOf("PX Ek=60 Ie=1", rct));
        EXPECT_EQ(checkOf(px, 1, kCheckClass).value("Vk"), k.iec1050->volts);
        expect(px, kCheckClass, "IEC 61869-2 10/50", "IEC 10/50", k.iec1050->volts,
               full.fKneeVtg10);
    }

    // A curve that ends below its knee has none by the standard, whatever the record says.
    std::vector<Pt> below;
    for (double v = 10; v < 0.9 * k.ieee45->volts; v *= 1.1)
        below.push_back({v, model.amps(v)});
    TestResult low = tapTest("X1-X5", 600, below);
    low.fKneeVtg45 = 70;
    const Assessment a = assess(recordOf({low}), ratingOf("K60", rct));
    EXPECT_EQ(checkOf(a, 1, kCheckKneeClass).result, CheckResult::Inconclusive);
    EXPECT_EQ(lineOf(a, 1, kCheckKneeClass),
              "K60 knee at X1-X5 (record's IEEE 45 Deg knee: 70 V): INCONCLUSIVE (no knee by IEEE "
              "C57.13 45\u00b0 tangent on the curve)");
}

TEST(PolarityAndRatio, ReadTheRatioTest) {
    const struct {
        double phase, ratio;
        CheckResult polarity;
        const char* polarityLine;
        CheckResult ratioResult;
        const char* ratioLine;
    } cases[] = {
        {0.5, 60.12, CheckResult::Pass, "Polarity: in phase: PASS", CheckResult::Pass,
         "Ratio X1-X3: 60.12 against 60.00 (+0.2000 %): PASS"},
        {180, 61, CheckResult::Fail, "Polarity: out of phase: FAIL", CheckResult::Fail,
         "Ratio X1-X3: 61.00 against 60.00 (+1.6667 %) beyond 1 %: FAIL"},
        {90, 59.7, CheckResult::Inconclusive, "Polarity: undetermined: INCONCLUSIVE",
         CheckResult::Pass, "Ratio X1-X3: 59.70 against 60.00 (-0.5000 %): PASS"},
        {6553.5, 60, CheckResult::Inconclusive, "Polarity: not measured: INCONCLUSIVE",
         CheckResult::Pass, "Ratio X1-X3: 60.00 against 60.00 (0.0000 %): PASS"},
        // No ratio test: the phase beside it is no reading either.
        {0, 0, CheckResult::Inconclusive, "Polarity: not measured: INCONCLUSIVE",
         CheckResult::Inconclusive, "Ratio X1-X3: INCONCLUSIVE (ratio not measured)"},
    };
    for (const auto& c : cases) {
        TestResult t = tapTest("X1-X3", 300, kHalf);
        t.fTestPhase = c.phase;
        t.fTestRatio = c.ratio;
        const Assessment a = assess(recordOf({t}), ratingOf("C400"));
        EXPECT_EQ(checkOf(a, 1, kCheckPolarity).result, c.polarity) << c.phase;
        EXPECT_EQ(lineOf(a, 1, kCheckPolarity), c.polarityLine);
        EXPECT_EQ(checkOf(a, 1, kCheckRatio).result, c.ratioResult) << c.ratio;
        EXPECT_EQ(lineOf(a, 1, kCheckRatio), c.ratioLine);
    }
    // The ratio tolerance is a setting: +1.67 % passes at 2 %.
    TestResult t = tapTest("X1-X3", 300, kHalf);
    t.fTestRatio = 61;
    CtRating r = ratingOf("C400");
    r.ratioTolerancePercent = 2;
    EXPECT_EQ(checkOf(assess(recordOf({t}), r), 1, kCheckRatio).result, CheckResult::Pass);
}

TEST(Verdict, OkNotOkOrIncompleteWithWhatIsMissing) {
    // The halves' curve is the full winding's at half the volts and twice the amps: their
    // knees per turn agree.
    TestResult full = tapTest("X1-X5", 600, kFull), half = tapTest("X1-X3", 300, kHalf);
    const CtRating known = ratingOf("C400", {{"X1-X5", 0.30}, {"X1-X3", 0.15}});
    Assessment a = assess(recordOf({full, half}), known);
    EXPECT_EQ(a.overall, Verdict::Ok);
    EXPECT_TRUE(a.missing.empty());
    EXPECT_EQ(formatVerdictLine(a), "Overall Assessment: OK");
    EXPECT_EQ(a.ctClass.text, "C400");
    ASSERT_EQ(a.taps.size(), 2u);
    EXPECT_EQ(a.taps[1].test, 2);
    EXPECT_EQ(a.taps[1].tap, "X1-X3");

    // Rct of X1-X3 unknown: its class check stays open.
    a = assess(recordOf({full, half}), ratingOf("C400", {{"X1-X5", 0.30}}));
    EXPECT_EQ(a.overall, Verdict::Incomplete);
    EXPECT_EQ(a.missing,
              std::vector<std::string>{"X1-X3 class: Rct not known: give Rct in the CT's rating "
                                       "(CT Rating, or rct.X1-X3=0.30 with `lumo-cli rating "
                                       "set`), or measure the winding resistance"});
    EXPECT_EQ(formatVerdictLine(a), "Overall Assessment: INCOMPLETE");

    // Any FAIL decides, whatever else is open.
    half.fTestPhase = 180;
    a = assess(recordOf({full, half}), ratingOf("C400", {{"X1-X5", 0.30}}));
    EXPECT_EQ(a.overall, Verdict::NotOk);
    EXPECT_EQ(formatVerdictLine(a), "Overall Assessment: NOT OK");

    a = assess(recordOf({}), known);
    EXPECT_EQ(a.overall, Verdict::Incomplete);
    EXPECT_EQ(a.missing, std::vector<std::string>{"the record has no tests"});
}

TEST(Verdict, ANamedFullWindingMustBeInTheRecord) {
    CtRating r = ratingOf("C400", {{"X1-X5", 0.30}});
    r.fullTap = "X2-X5";
    const Assessment a = assess(recordOf({tapTest("X1-X5", 600, kFull)}), r);
    EXPECT_EQ(a.fullTap, "");
    EXPECT_EQ(checkOf(a, 1, kCheckClass).result, CheckResult::Inconclusive);
    EXPECT_EQ(checkOf(a, 1, kCheckClass).reason, "the full-winding tap X2-X5 is not in the record");
    EXPECT_EQ(lineOf(a, 1, kCheckClass),
              "C400 at X1-X5: INCONCLUSIVE (the full-winding tap X2-X5 is not in the record)");
    EXPECT_EQ(checkOf(a, 1, kCheckClass).remedy,
              "test that tap, or name the record's full-winding tap in the CT's rating (CT "
              "Rating, or fulltap=X1-X5 with `lumo-cli rating set`)");
    // Named, it is the full winding even where another tap has a larger ratio.
    r.fullTap = "X1-X3";
    const Assessment b =
        assess(recordOf({tapTest("X1-X5", 600, kFull), tapTest("X1-X3", 300, kHalf)}), r);
    EXPECT_EQ(b.fullTap, "X1-X3");
    EXPECT_DOUBLE_EQ(*checkOf(b, 1, kCheckClass).value("V"), 800.0);
}

// Curves whose points put a figure on its limit: 2 A at 29.2 V for a 600/1 C20 with Rct
// 0.46 ohm (E = 20 + 20 x 0.46 = 29.2 V, the limit 0.1 x 20 x 1 A = 2 A), 10 A at 472 V for a
// 600/5 C400 with Rct 0.72 ohm, and 0.01 A at 5 V for 0.3B0.5 with Rct 0.5 ohm (E = 5 V, a bound
// of 0.10 + 0.01 / 5 x 100 = 0.3 % with a ratio of +0.1 %).
const std::vector<Pt> kTwoAmpsAt29V = {{10, 0.001}, {29.2, 2}, {40, 10}};
const std::vector<Pt> kTenAmpsAt472V = {{50, 0.005}, {472, 10}, {600, 60}};
const std::vector<Pt> kMeteringAt5V = {{5, 0.01}, {100, 0.05}};

TEST(Limits, AFigureOnItsLimitMeetsItAndOneDigitBeyondDoesNot) {
    // In floating point each of the "on" cases lands a few units in the last place past its
    // limit: (120.144 - 120) / 120 x 100 = 0.12000000000000455, 20 + 20 x 0.46 =
    // 29.200000000000003.
    const struct {
        const char* what;
        const char* cls;
        double secondary, rct, ratio;
        const std::vector<Pt>& curve;
        std::string_view check;
        CheckResult result;
    } cases[] = {
        {"ratio +0.12 % on 0.12 %", "C400", 5, 0.3, 120.144, kFull, kCheckRatio, CheckResult::Pass},
        {"ratio +0.1202 %", "C400", 5, 0.3, 120.14424, kFull, kCheckRatio, CheckResult::Fail},
        {"Ie(29.2 V) = 2 A on 2 A", "C20", 1, 0.46, 600, kTwoAmpsAt29V, kCheckClass,
         CheckResult::Pass},
        {"Ie(29.4 V) above 2 A", "C20", 1, 0.47, 600, kTwoAmpsAt29V, kCheckClass,
         CheckResult::Fail},
        {"Ie(472 V) = 10 A on 10 A", "C400", 5, 0.72, 120, kTenAmpsAt472V, kCheckClass,
         CheckResult::Pass},
        {"Ie(472.01 V) above 10 A", "C400", 5, 0.7201, 120, kTenAmpsAt472V, kCheckClass,
         CheckResult::Fail},
        {"5P ratio +1 % on 1 %", "5P20 15VA", 5, 0.3, 121.2, kProtective, kCheckClass,
         CheckResult::Pass},
        {"5P ratio +1.001 %", "5P20 15VA", 5, 0.3, 121.2012, kProtective, kCheckClass,
         CheckResult::Fail},
        {"metering bound 0.3 % on 0.3 %", "0.3B0.5", 5, 0.5, 120.12, kMeteringAt5V, kCheckClass,
         CheckResult::Pass},
        {"metering bound 0.301 %", "0.3B0.5", 5, 0.5, 120.1212, kMeteringAt5V, kCheckClass,
         CheckResult::Inconclusive},
    };
    for (const auto& c : cases) {
        TestResult t = tapTest("X1-X5", 600, c.curve, c.secondary);
        t.fTestRatio = c.ratio;
        CtRating rating = ratingOf(c.cls, {{"X1-X5", c.rct}});
        rating.ratioTolerancePercent = 0.12;
        const Assessment a = assess(recordOf({t}), rating);
        EXPECT_EQ(checkOf(a, 1, c.check).result, c.result)
            << c.what << ": " << lineOf(a, 1, c.check);
    }
}

TEST(AssessmentText, AFigureNearItsLimitShowsTheDigitsThatPartThem) {
    // At the usual three figures each of these would print the figure and its limit alike, or
    // in the wrong order; on the limit, and away from it, the usual digits stay.
    const auto line = [](const char* cls, double rct, double ratio, std::string_view check,
                         const std::vector<Pt>& curve, StandardKnees knees = {}) {
        TestResult t = tapTest("X1-X5", 600, curve);
        t.fTestRatio = ratio;
        CtRating rating = ratingOf(cls, {{"X1-X5", rct}});
        rating.ratioTolerancePercent = 0.12;
        return lineOf(assess(recordOf({t}), rating, std::vector{knees}), 1, check);
    };
    const struct {
        std::string got;
        const char* expected;
    } cases[] = {
        {line("C400", 0.72001, 120, kCheckClass, kTenAmpsAt472V),
         "C400 at X1-X5 (600/5, Rct 0.72 ohm as measured): E = 400 + 100 x 0.72 = 472 V; Ie(472 V) "
         "= 10.0002 "
         "A > 10 A: FAIL"},
        {line("C400", 0.72, 120, kCheckClass, kTenAmpsAt472V),
         "C400 at X1-X5 (600/5, Rct 0.72 ohm as measured): E = 400 + 100 x 0.72 = 472 V; Ie(472 V) "
         "= 10 A "
         "<= 10 A: PASS"},
        {line("C400", 0.3, 120.14424, kCheckRatio, kFull),
         "Ratio X1-X5: 120.1442 against 120.0000 (+0.1202 %) beyond 0.12 %: FAIL"},
        {line("C400", 0.3, 120.144, kCheckRatio, kFull),
         "Ratio X1-X5: 120.14 against 120.00 (+0.1200 %): PASS"},
        {line("K266", 0.3, 120, kCheckKneeClass, kFull, kneesAt(185.83)),
         "K266 knee at X1-X5: knee by IEEE C57.13 45° tangent: 186 V; 185.8 V < 0.7 x 266 V = "
         "186.2 V: FAIL"},
        {line("PX Ek=371 Ie=20 Rct=0.6", 0.6004, 120, kCheckClass, kFull, kneesAt(0, 370.69)),
         "PX Ek=371 Ie=20 Rct=0.6 at X1-X5 (600/5, Rct 0.60 ohm as measured): knee by IEC 61869-2 "
         "10/50: 371 "
         "V; 370.7 V < Ek 371 V; Ie(371 V) = 0.128 A <= 20 A; Rct 0.6004 > 0.6000 ohm; ratio "
         "0.0000 % within 0.25 %: FAIL"},
        {line("5P20 15VA", 0.3, 121.2012, kCheckClass, kProtective),
         "5P20 15VA at X1-X5 (600/5, Rct 0.30 ohm as measured): Zb = 15 / 5^2 = 0.6 ohm at pf 0.8; "
         "E = 20 x "
         "5 x |0.30 + 0.48 + j0.36| = 85.9 V; Ie(85.9 V) = 1.6 A; composite = 1.6 / 100 = 1.6 % "
         "<= 5 %; ratio +1.0010 % beyond 1 %: FAIL"},
        // E = 100 x |0.0001 + 0.96 + j0.72| = 120.008 V, just past the 120 V of 5 A.
        {line("5P20 30VA", 0.0001, 120, kCheckClass, {{30, 0.01}, {120, 5}, {200, 50}}),
         "5P20 30VA at X1-X5 (600/5, Rct 0.00 ohm as measured): Zb = 30 / 5^2 = 1.2 ohm at pf 0.8; "
         "E = 20 x "
         "5 x |0.00 + 0.96 + j0.72| = 120 V; Ie(120 V) = 5.002 A; composite = 5.002 / 100 = "
         "5.002 % > 5 %; ratio 0.0000 % within 1 %: FAIL"},
        {line("0.3B0.5", 0.5, 120.12048, kCheckClass, kMeteringAt5V),
         "0.3B0.5 at X1-X5 (600/5, Rct 0.50 ohm as measured): E = 5 x (0.5 + 0.50) = 5 V; Ie(5 V) "
         "= 0.01 A; "
         "bound = 0.1004 + 0.01 / 5 x 100 = 0.3004 % > 0.3 %: INCONCLUSIVE (needs a "
         "current-injection test)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(ProtectiveClass, TheLimitingEmfIsTheVectorSumOfRctAndTheRatedBurden) {
    // E = ALF x Isn x |Rct + Zb (pf + j sqrt(1 - pf^2))|, Zb = VA / Isn^2 at pf 0.8, or 1.0
    // below 5 VA.
    const struct {
        const char* cls;
        double rct, pf, e;
        const char* burden; // the line's Zb and E
    } cases[] = {
        {"5P20 15VA", 0.30, 0.8, 100 * std::hypot(0.30 + 0.48, 0.36),
         "Zb = 15 / 5^2 = 0.6 ohm at pf 0.8; E = 20 x 5 x |0.30 + 0.48 + j0.36| = 85.9 V"},
        {"10P10 30VA", 0.50, 0.8, 50 * std::hypot(0.50 + 0.96, 0.72),
         "Zb = 30 / 5^2 = 1.2 ohm at pf 0.8; E = 10 x 5 x |0.50 + 0.96 + j0.72| = 81.4 V"},
        {"5P20 5VA", 0.30, 0.8, 100 * std::hypot(0.30 + 0.16, 0.12),
         "Zb = 5 / 5^2 = 0.2 ohm at pf 0.8; E = 20 x 5 x |0.30 + 0.16 + j0.12| = 47.5 V"},
        {"5P20 2.5VA", 0.30, 1.0, 100 * (0.30 + 0.1),
         "Zb = 2.5 / 5^2 = 0.1 ohm at pf 1.0; E = 20 x 5 x |0.30 + 0.10| = 40 V"},
    };
    for (const auto& c : cases) {
        TestResult t = tapTest("X1-X5", 600, kProtective);
        const Assessment a = assess(recordOf({t}), ratingOf(c.cls, {{"X1-X5", c.rct}}));
        const CheckOutcome& check = checkOf(a, 1, kCheckClass);
        EXPECT_DOUBLE_EQ(*check.value("pf"), c.pf) << c.cls;
        EXPECT_NEAR(*check.value("E"), c.e, 1e-9) << c.cls;
        EXPECT_NE(lineOf(a, 1, kCheckClass).find(c.burden), std::string::npos)
            << lineOf(a, 1, kCheckClass);
    }
}

TEST(Verdict, EveryOpenCheckNamesWhatIsMissingAndHowToGiveIt) {
    TestResult named = tapTest("X1-X5", 600, kFull);
    TestResult unnamed = named;
    unnamed.nTapConnection = 0;
    TestResult noRatio = named;
    noRatio.fTestRatio = 0;
    TestResult noNameplate = named;
    noNameplate.nNamePlateNum = 0;
    const struct {
        const char* what;
        TestResult test;
        const char* cls;
        std::map<std::string, double> rct;
        const char* missing; // the first entry of the missing list
    } cases[] = {
        {"a rating's Rct per tap on a test without a tap name",
         unnamed,
         "C400",
         {{"X1-X5", 0.30}},
         "test 1 class: test 1 has no tap name, so the rating's Rct per tap cannot apply: name "
         "the taps in Edit Test (or `lumo-cli edit FILE tap.1=X1-X5`)"},
        {"no Rct anywhere",
         named,
         "C400",
         {},
         "X1-X5 class: Rct not known: give Rct in the CT's rating (CT Rating, or rct.X1-X5=0.30 "
         "with `lumo-cli rating set`), or measure the winding resistance"},
        {"no ratio test",
         noRatio,
         "C400",
         {{"X1-X5", 0.30}},
         "X1-X5 polarity: not measured: run the ratio test on this tap, which measures the "
         "phase"},
        {"no nameplate",
         noNameplate,
         "C400",
         {{"X1-X5", 0.30}},
         "X1-X5 ratio: no nameplate ratio: enter the tap's nameplate ratio in Edit Test (or "
         "`lumo-cli edit FILE nameplate.N=600/5`)"},
        {"a curve that stops below E",
         named,
         "C600",
         {{"X1-X5", 0.30}},
         "X1-X5 class: the curve does not reach E: run the excitation test up to 630 V or "
         "above"},
    };
    for (const auto& c : cases) {
        const Assessment a = assess(recordOf({c.test}), ratingOf(c.cls, c.rct));
        EXPECT_EQ(a.overall, Verdict::Incomplete) << c.what;
        ASSERT_FALSE(a.missing.empty()) << c.what;
        EXPECT_EQ(a.missing.front(), c.missing) << c.what;
        // Every open check says how to give what it misses.
        for (const TapAssessment& tap : a.taps)
            for (const CheckOutcome& check : tap.checks)
                if (check.result == CheckResult::Inconclusive) {
                    EXPECT_FALSE(check.remedy.empty()) << c.what << ": " << check.check;
                }
    }
}

TEST(StandardKneesInTheAssessment, AKneeAQuarterAwayFromTheRecordsAsksForALookAtTheCurve) {
    const struct {
        double record;
        bool note;
    } cases[] = {{78, false}, {70, true}, {130, true}, {124, false}};
    for (const auto& c : cases) {
        TestResult t = tapTest("X1-X5", 600, kFull);
        t.fKneeVtg45 = c.record;
        const Assessment a =
            assess(recordOf({t}), ratingOf("K100", {{"X1-X5", 0.30}}), std::vector{kneesAt(100)});
        const std::string line = lineOf(a, 1, kCheckKneeClass);
        EXPECT_NE(line.find(cformat("(record's IEEE 45 Deg knee: %g V", c.record)),
                  std::string::npos)
            << line;
        EXPECT_EQ(line.find("the two differ by more than a quarter: look at the curve") !=
                      std::string::npos,
                  c.note)
            << line;
    }
}

// Three taps of one core as the device records them (an ankle steeper than 45 deg, 15 % steps,
// 0.1 mA and 0.1 V counts, 0.5 % scatter): the same volts per turn on every tap, the current
// in inverse proportion to the turns. `sick` takes that tap's curve 25 % lower.
luTest oneCoreRecord(int sick = 0) {
    const test::ExcitationModel core{"core", test::ExcitationModel::Kind::PowerSum, 0.7, 14, 0};
    const struct {
        const char* tap;
        int primary;
    } taps[] = {{"X1-X5", 600}, {"X1-X4", 400}, {"X1-X3", 300}};
    std::vector<TestResult> tests;
    for (int i = 0; i < 3; ++i) {
        const double turns = taps[i].primary / 5.0;
        const double scale = turns / 40 * (i + 1 == sick ? 0.75 : 1.0);
        const test::Measurement m =
            test::deviceMeasure({core, scale, 3 * 120 / turns}, static_cast<unsigned>(i + 7));
        std::vector<Pt> curve;
        for (std::size_t j = 0; j < m.amps.size(); ++j)
            if (m.amps[j] > 0) curve.push_back({m.volts[j], m.amps[j]});
        TestResult t = tapTest(taps[i].tap, taps[i].primary, curve);
        t.fTestRatio = turns * 1.0012;
        t.fTestPhase = 0.2;
        tests.push_back(t);
    }
    return recordOf(tests);
}

TEST(Verdict, AHealthyCoreIsOkAndATapWhoseCurveIsAQuarterLowIsNot) {
    // The full winding's knee is near 230 V: C110 rates it with margin, Rct given per tap.
    const CtRating rating = ratingOf("C110", {{"X1-X5", 0.30}, {"X1-X4", 0.20}, {"X1-X3", 0.15}});
    const Assessment healthy = assess(oneCoreRecord(), rating);
    EXPECT_EQ(healthy.overall, Verdict::Ok) << ::testing::PrintToString(healthy.missing);
    for (const TapAssessment& tap : healthy.taps)
        for (const CheckOutcome& c : tap.checks)
            EXPECT_EQ(c.result, CheckResult::Pass) << formatCheckLine(healthy, tap, c);

    const Assessment sick = assess(oneCoreRecord(2), rating);
    EXPECT_EQ(sick.overall, Verdict::NotOk);
    EXPECT_EQ(checkOf(sick, 2, kCheckKneePerTurn).result, CheckResult::Fail);
    EXPECT_NEAR(*checkOf(sick, 2, kCheckKneePerTurn).value("deviation"), -25, 5);
    EXPECT_EQ(checkOf(sick, 1, kCheckKneePerTurn).result, CheckResult::Pass);
    EXPECT_EQ(checkOf(sick, 3, kCheckKneePerTurn).result, CheckResult::Pass);
}

TEST(AssessmentText, NumbersKeepTheirPointUnderADecimalCommaLocale) {
    test::DecimalCommaLocale locale;
    if (!locale.available()) GTEST_SKIP() << "no decimal-comma locale on this machine";
    TestResult t = tapTest("X1-X3", 300, kHalf);
    t.fTestRatio = 60.12;
    const Assessment a = assess(recordOf({tapTest("X1-X5", 600, kFull), t}),
                                ratingOf("C400", {{"X1-X5", 0.30}, {"X1-X3", 0.15}}));
    EXPECT_EQ(lineOf(a, 2, kCheckRatio), "Ratio X1-X3: 60.12 against 60.00 (+0.2000 %): PASS");
    EXPECT_EQ(lineOf(a, 2, kCheckClass), "C400 at X1-X3 (300/5, Rct 0.15 ohm as measured): V = 400 "
                                         "x 300/600 = 200 V; E = 200 + 100 x "
                                         "0.15 = 215 V; Ie(215 V) = 0.4 A <= 10 A: PASS");
}

} // namespace
} // namespace lumo

namespace lumo {
namespace {

// With the winding's temperature in the rating every e.m.f. and the rated-Rct check use Rct at
// 75 deg C, and the line names both: 0.30 ohm at 20 deg C is 0.30 x 309.5 / 254.5 = 0.3648 ohm.
TEST(RctAt75, EveryEmfAndTheRatedRctUseIt) {
    CtRating c400 = ratingOf("C400", {{"X1-X5", 0.30}});
    c400.rctTempC = 20;
    const Assessment a = assess(recordOf({tapTest("X1-X5", 600, kFull)}), c400);
    const double r75 = 0.30 * 309.5 / 254.5;
    EXPECT_DOUBLE_EQ(*checkOf(a, 1, kCheckClass).value("Rct"), r75);
    EXPECT_DOUBLE_EQ(*checkOf(a, 1, kCheckClass).value("E"), 400 + 100 * r75);
    EXPECT_EQ(lineOf(a, 1, kCheckClass)
                  .rfind("C400 at X1-X5 (600/5, Rct 0.300 \u03a9 at 20 \u00b0C = "
                         "0.365 \u03a9 at 75 \u00b0C): E = 400 + 100 x 0.36",
                         0),
              0u)
        << lineOf(a, 1, kCheckClass);

    // 5P20 15VA: E = 20 x 5 x |R75 + 0.48 + j0.36|.
    CtRating p = ratingOf("5P20 15VA", {{"X1-X5", 0.30}});
    p.rctTempC = 20;
    const Assessment ap = assess(recordOf({tapTest("X1-X5", 600, kFull)}), p);
    EXPECT_NEAR(*checkOf(ap, 1, kCheckClass).value("E"), 100 * std::hypot(r75 + 0.48, 0.36), 1e-9);

    // PX rated Rct 0.35: 0.30 measured at 20 deg C is 0.365 at 75 deg C, above it.
    TestResult t = tapTest("X1-X5", 600, kPxFull);
    t.fTestRatio = 120.12;
    CtRating px = ratingOf("PX Ek=400 Ie=0.05 Rct=0.35", {{"X1-X5", 0.30}});
    const auto knees = std::vector{kneesAt(0, 420)};
    EXPECT_EQ(checkOf(assess(recordOf({t}), px, knees), 1, kCheckClass).result, CheckResult::Pass);
    px.rctTempC = 20;
    const Assessment hotAssessment = assess(recordOf({t}), px, knees);
    const CheckOutcome& hot = checkOf(hotAssessment, 1, kCheckClass);
    EXPECT_EQ(hot.result, CheckResult::Fail);
    EXPECT_EQ(hot.reason, "Rct above the rated Rct");
}

} // namespace
} // namespace lumo

namespace lumo {
namespace {

// IEEE's class X is PX's check with the knee by the 45 deg tangent and no ratio part: knee 420 V
// >= Vk 400 V; Ie(400 V) = 0.04 A <= 0.05 A; Rct 0.55 <= 0.6.
TEST(XClass, KneeExcitingCurrentAndRctWithoutARatioPart) {
    TestResult t = tapTest("X1-X5", 600, kPxFull);
    t.fTestRatio = 125; // 4 % off: PX would fail it, X has no ratio limit
    const auto knees = std::vector{kneesAt(420, 0)};
    const Assessment a =
        assess(recordOf({t}), ratingOf("X Vk=400 Ie=0.05 Rct=0.6", {{"X1-X5", 0.55}}), knees);
    const CheckOutcome& c = checkOf(a, 1, kCheckClass);
    EXPECT_EQ(c.result, CheckResult::Pass) << c.reason;
    EXPECT_EQ(c.value("Vk"), 420.0);
    EXPECT_FALSE(c.figure("ratioLimit"));
    const std::string line = lineOf(a, 1, kCheckClass);
    EXPECT_NE(line.find("420 V >= Vk 400 V"), std::string::npos) << line;
    EXPECT_EQ(line.find("ratio"), std::string::npos) << line;

    const Assessment low =
        assess(recordOf({t}), ratingOf("X Vk=450 Ie=0.05", {{"X1-X5", 0.55}}), knees);
    EXPECT_EQ(checkOf(low, 1, kCheckClass).result, CheckResult::Fail);
    EXPECT_NE(checkOf(low, 1, kCheckClass).reason.find("knee below Vk"), std::string::npos);
}

} // namespace
} // namespace lumo

namespace lumo {
namespace {

// An IEC measuring class is judged on the accuracy table at its rated burden: 0.5 10VA on 500/5
// (0.4 ohm at pf 0.8), Rct 0: a core with Ie / Is = 0.05 % passes at every current with a
// limit; one with 5 % fails.
TEST(MeasuringClass, JudgedOnTheErrorsAtItsRatedBurden) {
    for (const auto& [c, want] :
         {std::pair{0.0025, CheckResult::Pass}, std::pair{0.25, CheckResult::Fail}}) {
        SCOPED_TRACE(c);
        TestResult t =
            tapTest("X1-X5", 500, {{0.01, 0.01 * c}, {0.1, 0.1 * c}, {1, c}, {10, 10 * c}});
        t.fTestRatio = 100;
        const Assessment a = assess(recordOf({t}), ratingOf("0.5 10VA", {{"X1-X5", 0}}));
        const CheckOutcome& check = checkOf(a, 1, kCheckClass);
        EXPECT_EQ(check.result, want) << check.reason;
        EXPECT_DOUBLE_EQ(*check.value("Zb"), 0.4);
        EXPECT_NE(lineOf(a, 1, kCheckClass).find("errors at Zb = 0.4 ohm, pf 0.8"),
                  std::string::npos)
            << lineOf(a, 1, kCheckClass);
    }
}

} // namespace
} // namespace lumo

namespace lumo {
namespace {

// A low-remanence class adds Kr <= 10 %: open while the remanence is not measured.
TEST(LowRemanence, KrIsRequiredAndJudged) {
    const struct {
        const char* cls;
        CheckResult want;
        const char* reason;
    } cases[] = {
        {"5PR20 15VA", CheckResult::Inconclusive, "remanence not measured"},
        {"5PR20 15VA Kr=12", CheckResult::Fail, "Kr above 10 %"},
        {"5PR20 15VA Kr=8", CheckResult::Pass, "every condition holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        const Assessment a =
            assess(recordOf({tapTest("X1-X5", 600, kFull)}), ratingOf(c.cls, {{"X1-X5", 0.30}}));
        const CheckOutcome& check = checkOf(a, 1, kCheckClass);
        EXPECT_EQ(check.result, c.want);
        EXPECT_NE(check.reason.find(c.reason), std::string::npos) << check.reason;
    }
}

} // namespace
} // namespace lumo

namespace lumo {
namespace {

// TPX, TPY, TPZ on the three taps of one device-shaped core (IEC 10/50 knees near 264, 176 and
// 132 V): Eal against each tap's knee, the rated burden scaled by the tap's turns, the remanence.
// TPY Kssc=2 Tp=50ms Ts=200ms C-O t'=40ms at 60 Hz (the record's): by hand,
// Ktd = 120pi x 0.01 / -0.15 x (e^-0.8 - e^-0.2) + 1 = -25.133 x -0.36940 + 1 = 10.284, and at
// X1-X3 Rb = 2 x 300/600 = 1 ohm, Eal = 2 x 10.284 x (0.15 + 1) x 5 = 118.3 V.
TEST(TransientClass, EalAgainstTheKneeOfEveryTapOfADeviceRecord) {
    const std::map<std::string, double> rct = {{"X1-X5", 0.30}, {"X1-X4", 0.20}, {"X1-X3", 0.15}};
    const Assessment open =
        assess(oneCoreRecord(), ratingOf("TPY Kssc=2 Tp=50ms Ts=200ms C-O t'=40ms Rb=2", rct));
    EXPECT_EQ(open.overall, Verdict::Incomplete);
    for (int test = 1; test <= 3; ++test) {
        const CheckOutcome& c = checkOf(open, test, kCheckClass);
        EXPECT_EQ(c.result, CheckResult::Inconclusive);
        EXPECT_EQ(c.reason, "remanence not measured");
        EXPECT_NEAR(*c.value("Ktd"), 10.284, 1e-3);
        EXPECT_LT(*c.value("Eal"), *c.value("Vk"));
    }
    EXPECT_NEAR(*checkOf(open, 3, kCheckClass).value("Eal"), 118.27, 0.01);
    const std::string line = lineOf(open, 3, kCheckClass);
    EXPECT_EQ(line, "TPY at X1-X3 (300/5, Rct 0.15 ohm as measured): Ktd = 10.28 (C-O, "
                    "Ktf(t'al = 40 ms), 60 Hz); Eal = 2 x 10.28 x (0.15 + 2.00 x 300/600) x 5 = "
                    "118 V; knee by IEC 61869-2 10/50: 132 V; 132 V >= Eal 118 V; ratio +0.1200 % "
                    "within 1 %: INCONCLUSIVE (remanence not measured)");
    // Only TPZ has a time-constant check.
    for (const CheckOutcome& c : open.taps[0].checks)
        EXPECT_NE(c.check, kCheckTimeConstant);

    const struct {
        const char* cls;
        std::map<std::string, double> rct;
        Verdict verdict;
        CheckResult full;
        const char* reason;
    } cases[] = {
        {"TPY Kssc=2 Tp=50ms Ts=200ms C-O t'=40ms Rb=2 Kr=5", rct, Verdict::Ok, CheckResult::Pass,
         "every condition holds"},
        {"TPY Kssc=2 Tp=50ms Ts=200ms C-O t'=40ms Rb=2 Kr=12", rct, Verdict::NotOk,
         CheckResult::Fail, "Kr above 10 %"},
        // TPX limits no remanence; Eal of 1428 V is far above the 264 V knee.
        {"TPX Kssc=5 Tp=100ms C-O t'=100ms Rb=2 Kr=30", rct, Verdict::NotOk, CheckResult::Fail,
         "knee below Eal"},
        // Without Rct, Eal is only a lower bound: the pass proves nothing, a fail stands.
        {"TPY Kssc=2 Tp=50ms Ts=200ms C-O t'=40ms Rb=2 Kr=5",
         {},
         Verdict::Incomplete,
         CheckResult::Inconclusive,
         "Rct not known"},
        {"TPX Kssc=5 Tp=100ms C-O t'=100ms Rb=2",
         {},
         Verdict::NotOk,
         CheckResult::Fail,
         "knee below Eal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        const Assessment a = assess(oneCoreRecord(), ratingOf(c.cls, c.rct));
        EXPECT_EQ(a.overall, c.verdict) << ::testing::PrintToString(a.missing);
        const CheckOutcome& full = checkOf(a, 1, kCheckClass);
        EXPECT_EQ(full.result, c.full) << lineOf(a, 1, kCheckClass);
        EXPECT_EQ(full.reason, c.reason);
    }
}

// A gapped core as the device records it: linear below its knee, Ie = E / (omega Lm) with
// Lm = 0.138 H, which with Rct 0.30 ohm and Rb 2 ohm is Ts = 0.138 / 2.30 = 60 ms; 15 % voltage
// steps, 0.1 mA counts, 0.5 % scatter.
luTest gappedCoreRecord() {
    const double omega = 2 * std::acos(-1.0) * 50, lm = 0.138;
    std::vector<Pt> curve;
    std::uint32_t state = 11;
    for (double v = 20; v < 480; v *= 1.15) {
        state = state * 1664525u + 1013904223u;
        const double scatter = 1 + 0.005 * ((state >> 8) / 8388608.0 - 1);
        const double amps = v / (omega * lm) * (1 + std::pow(v / 400, 12)) * scatter;
        curve.push_back({std::round(v * 10) / 10, std::round(amps * 1e4) / 1e4});
    }
    luTest r = recordOf({tapTest("X1-X5", 600, curve)});
    r.frequency = 1; // 50 Hz
    return r;
}

// TPZ: its secondary loop time constant read from the curve at 0.9 x Eal on the full winding, in a
// check of its own beside the class.
TEST(TransientClass, TpzTimeConstantFromTheCurveOfAGappedCore) {
    const std::map<std::string, double> rct = {{"X1-X5", 0.30}};
    const struct {
        const char* cls;
        std::map<std::string, double> rct;
        CheckResult cls_, ts;
        const char* tsReason;
    } cases[] = {
        {"TPZ Kssc=2 Tp=100ms Ts=60ms Rb=2 Kr=4", rct, CheckResult::Pass, CheckResult::Pass,
         "Ts within 10 % of the rated Ts"},
        {"TPZ Kssc=2 Tp=100ms Ts=80ms Rb=2 Kr=4", rct, CheckResult::Pass, CheckResult::Fail,
         "Ts beyond 10 % of the rated Ts"},
        {"TPZ Kssc=2 Ktd=9.76 Rb=2 Kr=4", rct, CheckResult::Pass, CheckResult::Inconclusive,
         "rated Ts not given"},
        {"TPZ Kssc=2 Tp=100ms Ts=60ms Rb=2 Kr=4",
         {},
         CheckResult::Inconclusive,
         CheckResult::Inconclusive,
         "Rct not known"},
        // Eal = 8 x 9.76 x 2.3 x 5 = 898 V: past the knee, and the curve ends near 450 V.
        {"TPZ Kssc=8 Tp=100ms Ts=60ms Rb=2 Kr=4", rct, CheckResult::Fail, CheckResult::Inconclusive,
         "the curve does not reach 0.9 x Eal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        const Assessment a = assess(gappedCoreRecord(), ratingOf(c.cls, c.rct));
        EXPECT_EQ(checkOf(a, 1, kCheckClass).result, c.cls_) << lineOf(a, 1, kCheckClass);
        const CheckOutcome& ts = checkOf(a, 1, kCheckTimeConstant);
        EXPECT_EQ(ts.result, c.ts) << lineOf(a, 1, kCheckTimeConstant);
        EXPECT_EQ(ts.reason, c.tsReason);
    }
    const Assessment a =
        assess(gappedCoreRecord(), ratingOf("TPZ Kssc=2 Tp=100ms Ts=60ms Rb=2 Kr=4", rct));
    EXPECT_EQ(a.overall, Verdict::Ok) << ::testing::PrintToString(a.missing);
    const CheckOutcome& c = checkOf(a, 1, kCheckTimeConstant);
    EXPECT_NEAR(*c.value("TsMeasured"), 0.060, 0.001);
    EXPECT_NEAR(*c.value("Lm"), 0.138, 0.002);
    // Ktd = 100pi x 0.06 x (5/3)^-1.5 + 1 = 9.7605; Eal = 2 x 9.7605 x 2.3 x 5 = 224.5 V.
    EXPECT_NEAR(*checkOf(a, 1, kCheckClass).value("Eal"), 224.49, 0.01);
    EXPECT_NEAR(*c.value("E"), 0.9 * 224.49, 0.01);
    const std::string line = lineOf(a, 1, kCheckTimeConstant);
    EXPECT_EQ(line.rfind("TPZ Ts at X1-X5: Lm = 202 V / (2 pi 50 Hz x ", 0), 0u) << line;
    EXPECT_NE(line.find(" H / (0.30 + 2.00) ohm = 60"), std::string::npos) << line;
    EXPECT_NE(line.find(" ms within 54 ms to 66 ms: PASS"), std::string::npos) << line;
    EXPECT_NE(
        lineOf(a, 1, kCheckClass).find("Ktd = 9.76 (a.c. component, Ktf(tmax = 76.6 ms), 50 Hz)"),
        std::string::npos)
        << lineOf(a, 1, kCheckClass);
}

} // namespace
} // namespace lumo
