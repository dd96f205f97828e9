// How often a CT is to be tested, and the day its test falls due.

#include "records/TestInterval.h"
#include "records/CtRating.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using std::chrono::year_month_day;

// A date that does not parse fails the test through EXPECT_TRUE and the helper goes on with an
// empty date. ASSERT_TRUE cannot stand here, because it returns without a value and this function
// returns one.
year_month_day day(const char* iso) {
    const auto d = parseIsoDate(iso);
    EXPECT_TRUE(d) << iso;
    return d.value_or(year_month_day{});
}

TEST(TestInterval, ReadsMonthsAndYearsAndRefusesTheRestSayingWhatIsExpected) {
    const struct {
        const char* text;
        int months; // 0: refused
    } cases[] = {
        {"6y", 72}, {"18m", 18}, {" 2Y ", 24}, {"1M", 1},  {"100y", 1200},
        {"", 0},    {"6", 0},    {"y", 0},     {"0y", 0},  {"-6y", 0},
        {"6 y", 0}, {"1.5y", 0}, {"6w", 0},    {"6yr", 0}, {"101y", 0},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto interval = parseTestInterval(c.text, error);
        if (c.months == 0) {
            EXPECT_FALSE(interval) << c.text;
            EXPECT_FALSE(error.empty()) << c.text;
        } else {
            // ASSERT ends the test on a refused interval, since the next line dereferences it. The
            // error is printed with it to say why it was refused.
            ASSERT_TRUE(interval) << c.text << ": " << error;
            EXPECT_EQ(interval->months, c.months) << c.text;
        }
    }
    std::string error;
    // The same string serves both calls, so each refusal must replace the text left in it. An
    // appended message would fail the second comparison.
    parseTestInterval("6w", error);
    EXPECT_EQ(error, "\"6w\" is not a test interval: expected a whole number of months or years, "
                     "such as 18m or 6y");
    parseTestInterval("101y", error);
    EXPECT_EQ(error, "\"101y\" is too long a test interval: at most 100y");
    // Written back in the unit that keeps it whole.
    EXPECT_EQ(testIntervalText({72}), "6y");
    // 18 is no multiple of 12 and stays in months, while 72 = 6 x 12 and 24 = 2 x 12 come out in
    // years.
    EXPECT_EQ(testIntervalText({18}), "18m");
    EXPECT_EQ(testIntervalText({24}), "2y");
}

// Due on the day the interval runs out and after it, never the day before; a month end
// moves to the last day of the shorter month.
TEST(TestInterval, DueFromTheDayTheIntervalRunsOut) {
    // The day is kept where the target month has it: 2024-02-29 plus 48 months is again 29
    // February, as 2028 is a leap year, but plus 12 months it is 28 February 2025.
    const struct {
        const char* tested;
        int months;
        const char* due;
    } dueDates[] = {
        {"2021-01-05", 72, "2027-01-05"}, {"2021-01-31", 1, "2021-02-28"},
        {"2024-01-31", 1, "2024-02-29"},  {"2024-02-29", 12, "2025-02-28"},
        {"2024-02-29", 48, "2028-02-29"}, {"2021-08-31", 18, "2023-02-28"},
        {"2021-12-15", 1, "2022-01-15"},  {"2021-03-31", 1, "2021-04-30"},
    };
    for (const auto& c : dueDates)
        EXPECT_EQ(isoDateText(dueDate(day(c.tested), {c.months})), c.due) << c.tested;

    // Three of the tests are tried on both sides of the due day. The last row asks about a day
    // before the test itself, which is not due either.
    const struct {
        const char* tested;
        int months;
        const char* by;
        bool due;
    } around[] = {
        {"2021-01-05", 72, "2027-01-04", false}, {"2021-01-05", 72, "2027-01-05", true},
        {"2021-01-05", 72, "2027-01-06", true},  {"2021-01-31", 1, "2021-02-27", false},
        {"2021-01-31", 1, "2021-02-28", true},   {"2024-02-29", 12, "2025-02-27", false},
        {"2024-02-29", 12, "2025-02-28", true},  {"2021-01-05", 72, "2020-01-01", false},
    };
    for (const auto& c : around)
        EXPECT_EQ(isDueBy(day(c.tested), {c.months}, day(c.by)), c.due)
            << c.tested << " + " << c.months << "m by " << c.by;
}

TEST(TestInterval, KeptInTheRatingAsAWord) {
    CtRating r;
    EXPECT_EQ(setRatingField(r, "class=C400"), "");
    EXPECT_EQ(setRatingField(r, "interval=6y"), "");
    EXPECT_EQ(ratingWords(r), (std::vector<std::string>{"class=C400", "interval=6y"}));
    // The refusal quotes the whole word first, then passes on the interval parser's own message
    // about the value.
    EXPECT_EQ(setRatingField(r, "interval=6x"),
              "\"interval=6x\": \"6x\" is not a test interval: expected a whole number of months "
              "or years, such as 18m or 6y");
    // A refused word leaves the rating as it was: still the 72 months set by 6y. An empty value is
    // no error and clears the interval.
    EXPECT_EQ(r.testInterval, TestInterval{72});
    EXPECT_EQ(setRatingField(r, "interval="), "");
    EXPECT_FALSE(r.testInterval);
}

TEST(TestInterval, IsoDatesOnlyOfRealDays) {
    EXPECT_TRUE(parseIsoDate("2024-02-29"));
    // The form is as strict as the calendar: a one-digit month, slashes or no separators are
    // refused, just like 29 February 2023 or month 13.
    for (const char* bad : {"2023-02-29", "2021-13-01", "2021-1-05", "2021/01/05", "", "20210105"})
        EXPECT_FALSE(parseIsoDate(bad)) << bad;
}

} // namespace
} // namespace lumo
