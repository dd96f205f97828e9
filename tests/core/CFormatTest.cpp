/*
 * Checks that number formatting and parsing ignore the process locale, that long output is not
 * cut, and that the fast fixed-point path agrees with printf. Most expectations are literal texts
 * and values. The sweep over many values instead takes cformat as its reference, so it relies on
 * cformat itself being right.
 */
#include "core/CFormat.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace lumo {
namespace {

TEST(CFormat, NumbersKeepTheDecimalPointUnderADecimalCommaLocale) {
    test::DecimalCommaLocale locale;
    if (!locale.available()) GTEST_SKIP() << "no decimal-comma locale on this machine";
    // Plain snprintf follows the locale while cformat must not. Without this probe the test would
    // also pass where the comma never took effect.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5"); // the locale really is active
    EXPECT_EQ(cformat("%3.3lf|%d/%.1lf", 12.5, 1200, 5.0), "12.500|1200/5.0");
    EXPECT_DOUBLE_EQ(parseLeadingDouble("12.5 V"), 12.5);
}

TEST(CFormat, LongOutputIsNotCut) {
    const std::string big(1000, 'x');
    // 1000 characters, the bar and 1000 more make 2001.
    EXPECT_EQ(cformat("%s|%s", big.c_str(), big.c_str()).size(), 2001u);
    std::string out = "a";
    cformatAppend(out, "%d", 42);
    EXPECT_EQ(out, "a42");
}

TEST(ParseLeadingDouble, ReadsLikeStrtodAndRefusesNonFiniteValues) {
    // The used count includes leading blanks: two blanks and "0.0153" give 8. A count of 0 tells
    // refused text from a number that really is zero.
    const struct {
        const char* text;
        double value;
        std::size_t used;
    } cases[] = {{"  0.0153 VOLTAGE", 0.0153, 8},
                 {"12", 12, 2},
                 {"abc", 0, 0},
                 {"", 0, 0},
                 {"-1.5e2x", -150, 6},
                 {"inf", 0, 0},
                 {"nan", 0, 0},
                 {"1e999", 0, 0}};
    for (const auto& c : cases) {
        // No case expects 99, so a call that leaves the count unwritten fails.
        std::size_t used = 99;
        EXPECT_DOUBLE_EQ(parseLeadingDouble(c.text, &used), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
    EXPECT_EQ(parseLeadingInt(" 11 x"), 11);
    EXPECT_EQ(parseLeadingInt("x"), 0);
    // A value beyond the int range stops at the largest int instead of wrapping.
    EXPECT_EQ(parseLeadingInt("99999999999"), 2147483647);
}

} // namespace
} // namespace lumo

namespace lumo {
namespace {

// The fast fixed-point path must write exactly what printf writes, ties and signs included.
TEST(FixedText, EqualsPrintfOnAWideSpreadOfValues) {
    std::uint64_t seed = 12345;
    // The fixed seed repeats the same values on every run. The multiplication wraps at 64 bits,
    // and the shift drops the low bits, which repeat soonest in such a generator.
    auto next = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 11;
    };
    std::vector<double> values = {0.0,     -0.0,   0.5,   1.5,        2.5,       0.125,
                                  0.375,   2.675,  1.005, 0.045,      -0.004,    -0.005,
                                  0.00005, 6553.5, 1e11,  123456.789, 0.1 + 0.2, 1e-300};
    for (int i = 0; i < 20000; ++i) {
        const double mantissa = static_cast<double>(next() % 100000000) / 1e4;
        // The exponent runs from -4 to 4, so magnitudes stay below 1e8.
        const double scale = std::pow(10.0, static_cast<int>(next() % 9) - 4);
        values.push_back((next() % 2 ? -1 : 1) * mantissa * scale);
        values.push_back(static_cast<double>(next() % 65536) / 10000.0); // device counts
        values.push_back(static_cast<double>(next() % 65536) / 10.0);
    }
    for (const double v : values)
        for (int p = 0; p <= 6; ++p)
            ASSERT_EQ(fixedText(v, p), cformat("%.*f", p, v)) << v << " precision " << p;
}

} // namespace
} // namespace lumo
