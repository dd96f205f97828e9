#pragma once
// How often a CT is to be tested: a whole number of months or years ("18m", "6y"), kept in
// the CT's rating or as the record library's default, and the day a test falls due by it.
// Dates are calendar days as the record library keeps them ("YYYY-MM-DD").

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

struct TestInterval {
    int months = 0; // 1 ... kMaxTestIntervalMonths
    bool operator==(const TestInterval&) const = default;
};

inline constexpr int kMaxTestIntervalMonths = 100 * 12;

// "18m" or "6y" (a positive whole number and m or y, either case, blanks around it); nullopt
// with a message saying what is expected for anything else.
std::optional<TestInterval> parseTestInterval(std::string_view text, std::string& error);

// "6y" for whole years, else "18m": what parseTestInterval reads back to the same interval.
std::string testIntervalText(TestInterval interval);

// A date written YYYY-MM-DD that names a real day; nullopt otherwise.
std::optional<std::chrono::year_month_day> parseIsoDate(std::string_view text);
std::string isoDateText(std::chrono::year_month_day date);

// The day months after date; a day the month does not have is its last day: 31 January and
// one month is 28 (or 29) February, 29 February and one year 28 February.
std::chrono::year_month_day addMonths(std::chrono::year_month_day date, int months);

// A CT tested on `tested` falls due on tested + interval and is due from that day on: tested
// on 2021-01-05 every 6y, it is due on 2027-01-05, not on 2027-01-04.
std::chrono::year_month_day dueDate(std::chrono::year_month_day tested, TestInterval interval);
bool isDueBy(std::chrono::year_month_day tested, TestInterval interval,
             std::chrono::year_month_day day);

} // namespace lumo
