/*
 * Checks the figures worked out from one test's values: ratio error, polarity, phase and winding
 * resistance. Tables of inputs and expected results run through functions that take a TestResult
 * or plain numbers. Texts are compared exactly, so rounding, sign and decimals count too.
 */
#include "records/DerivedFigures.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TestResult withRatio(int num, double den, double measured) {
    TestResult t;
    t.nNamePlateNum = num;
    t.fNamePlateDen = den;
    t.fTestRatio = measured;
    return t;
}

// The error is a percentage of the nameplate ratio: 1200 / 5 = 240, and (241.2 - 240) / 240 * 100
// = 0.5. A zero denominator gives empty text, but a zero numerator or a zero error gives N/A.
TEST(RatioError, FollowsTheSharedRule) {
    const struct {
        int num;
        double den, measured;
        const char* text;
    } cases[] = {
        {1200, 5.0, 241.2, "0.5000"}, // N = 240
        {1200, 0.0, 241.2, ""},       // no denominator: not shown
        {0, 5.0, 241.2, "N/A"},       // N = 0
        {1200, 5.0, 240.0, "N/A"},    // exactly on the nameplate
        {1200, 5.0, 228.0, "5.0000"}, // the error is a magnitude
    };
    for (const auto& c : cases)
        EXPECT_EQ(ratioErrorText(withRatio(c.num, c.den, c.measured), "%4.4lf"), c.text)
            << c.num << "/" << c.den << " measured " << c.measured;
    EXPECT_EQ(*nameplateRatio(withRatio(1200, 5.0, 0)), 240.0);
    EXPECT_FALSE(nameplateRatio(withRatio(1200, 0, 0)));
}

TEST(RatioError, LumosOwnPagesShowItSignedWithFourDecimals) {
    const struct {
        int num;
        double den, measured;
        const char* text; // "" for none
        const char* sense;
    } cases[] = {
        {1200, 5.0, 241.2, "+0.5000", "measured ratio above nameplate"},
        {1200, 5.0, 228.0, "-5.0000", "measured ratio below nameplate"},
        {1200, 5.0, 240.0, "0.0000", "measured ratio on nameplate"},
        {1200, 5.0, 240.00001, "0.0000", "measured ratio on nameplate"}, // rounds to none
        {1200, 5.0, 0, "", ""},                                          // not measured
        {1200, 0.0, 241.2, "", ""},                                      // no nameplate
        {0, 5.0, 241.2, "", ""},
    };
    for (const auto& c : cases) {
        const auto e = signedRatioError(withRatio(c.num, c.den, c.measured));
        // An empty expected text means no value is due, so its first character decides.
        ASSERT_EQ(e.has_value(), *c.text != 0) << c.num << "/" << c.den << " " << c.measured;
        if (!e) continue;
        // Sign and sense follow the rounded figure: 240.00001 is about 0.000004 % high, which
        // prints as 0.0000 without a plus and counts as on nameplate.
        EXPECT_EQ(signedRatioErrorText(*e), c.text);
        EXPECT_EQ(ratioErrorSense(*e), c.sense);
    }
}

// At the edges, -10 and 350 are in phase but 10 is not, while 170 and 190 are both out of phase.
// -175 is classed like 185, one turn on.
TEST(Polarity, ClassesIncludeTheirEnds) {
    const struct {
        double phase;
        Polarity p;
    } cases[] = {{-10.0, Polarity::InPhase},     {0.0, Polarity::InPhase},
                 {9.99, Polarity::InPhase},      {10.0, Polarity::None},
                 {350.0, Polarity::InPhase},     {360.0, Polarity::InPhase},
                 {170.0, Polarity::OutOfPhase},  {185.0, Polarity::OutOfPhase},
                 {190.0, Polarity::OutOfPhase},  {190.01, Polarity::None},
                 {-175.0, Polarity::OutOfPhase}, {90.0, Polarity::None},
                 {6553.5, Polarity::None},       {500.0, Polarity::None}};
    for (const auto& c : cases)
        EXPECT_EQ(polarityClass(c.phase), c.p) << c.phase;
    EXPECT_EQ(polarityText(-5, "In Phase", "Out of Phase", "N/A"), "In Phase");
    EXPECT_EQ(polarityText(90, "In Phase", "Out of Phase", "N/A"), "N/A");
}

TEST(Phase, AboveThreeSixtyIsNotMeasured) {
    EXPECT_EQ(phaseText(6553.5, "%3.2lf"), "N/A");
    EXPECT_EQ(phaseText(360.0, "%3.2lf"), "360.00");
    EXPECT_EQ(phaseText(-5.0, "%3.2lf"), "-5.00");
}

TEST(WindingResistance, SwitchesToOhmsAtOneThousandMilliohms) {
    auto r = windingResistance(999.9);
    EXPECT_DOUBLE_EQ(r.value, 999.9);
    EXPECT_STREQ(r.unit, "mill-ohms");
    r = windingResistance(1000);
    EXPECT_DOUBLE_EQ(r.value, 1.0);
    EXPECT_STREQ(r.unit, "ohms");
    TestResult t;
    EXPECT_FALSE(showsWindingResistance(t));
    // Two flags are set together, so the check has to test the bit, not compare the whole value.
    t.uTestType = kTestRatio | kTestWindingRes;
    EXPECT_TRUE(showsWindingResistance(t));
    // The first argument is the divisor: 0 gives no resistance, and 10 / 0.5 gives 20.
    EXPECT_FALSE(pointResistance(0, 10));
    EXPECT_DOUBLE_EQ(*pointResistance(0.5, 10), 20);
}

} // namespace
} // namespace lumo
