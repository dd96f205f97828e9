/*
 * Turns test intervals and calendar dates between text and values, and works out when a test falls
 * due. Interval text is trimmed, split into a number and a unit letter, and held as a plain count
 * of months, so the date arithmetic never deals with years separately. The due check adds that
 * count to the test date and compares the resulting day with the one asked about. No state is
 * shared between the functions.
 */
#include "records/TestInterval.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace lumo {

namespace {

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    // Blank text has to leave here, since substr throws when its start is npos.
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::optional<TestInterval> parseTestInterval(std::string_view text, std::string& error) {
    const std::string_view t = trimmed(text);
    const std::string expected = "\"" + std::string(t) +
                                 "\" is not a test interval: expected a whole number of months "
                                 "or years, such as 18m or 6y";
    // Also keeps back() below from being called on an empty view.
    if (t.size() < 2) {
        error = expected;
        return std::nullopt;
    }
    const char unit = t.back();
    const bool years = unit == 'y' || unit == 'Y';
    if (!years && unit != 'm' && unit != 'M') {
        error = expected;
        return std::nullopt;
    }
    const std::string_view digits = t.substr(0, t.size() - 1);
    long long count = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    // from_chars stops at the first character it cannot use, so the end check is what refuses
    // "1.5y" and "6 y"; it does accept a minus sign, which the count check refuses.
    if (ec != std::errc() || end != digits.data() + digits.size() || count <= 0) {
        error = expected;
        return std::nullopt;
    }
    const long long months = years ? count * 12 : count;
    if (months > kMaxTestIntervalMonths) {
        error = "\"" + std::string(t) + "\" is too long a test interval: at most " +
                std::to_string(kMaxTestIntervalMonths / 12) + "y";
        return std::nullopt;
    }
    error.clear();
    return TestInterval{static_cast<int>(months)};
}

std::string testIntervalText(TestInterval interval) {
    // 24 months gives "2y"; 18 leaves a remainder of 6 and stays "18m".
    if (interval.months % 12 == 0) return std::to_string(interval.months / 12) + "y";
    return std::to_string(interval.months) + "m";
}

std::optional<std::chrono::year_month_day> parseIsoDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int parts[3] = {};
    const std::size_t at[3][2] = {{0, 4}, {5, 2}, {8, 2}};
    for (int i = 0; i < 3; ++i) {
        const std::string_view p = text.substr(at[i][0], at[i][1]);
        // The from_chars result below goes unchecked, so every character must be a digit first.
        for (const char c : p)
            if (c < '0' || c > '9') return std::nullopt;
        std::from_chars(p.data(), p.data() + p.size(), parts[i]);
    }
    const std::chrono::year_month_day date{std::chrono::year(parts[0]),
                                           std::chrono::month(static_cast<unsigned>(parts[1])),
                                           std::chrono::day(static_cast<unsigned>(parts[2]))};
    // Refuses well-formed text such as 2023-02-30 or month 13.
    if (!date.ok()) return std::nullopt;
    return date;
}

std::string isoDateText(std::chrono::year_month_day date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::chrono::year_month_day addMonths(std::chrono::year_month_day date, int months) {
    // Adding to year and month alone carries into the year and leaves the day out until the
    // month's length is known.
    const std::chrono::year_month moved =
        std::chrono::year_month(date.year(), date.month()) + std::chrono::months(months);
    const std::chrono::day last =
        std::chrono::year_month_day_last(moved.year(), std::chrono::month_day_last(moved.month()))
            .day();
    return {moved.year(), moved.month(), std::min(date.day(), last)};
}

std::chrono::year_month_day dueDate(std::chrono::year_month_day tested, TestInterval interval) {
    return addMonths(tested, interval.months);
}

bool isDueBy(std::chrono::year_month_day tested, TestInterval interval,
             std::chrono::year_month_day day) {
    // Tested 2024-08-31 at 18 months: the month becomes 2026-02, the day drops to 28, and this
    // turns true on 2026-02-28.
    return std::chrono::sys_days(dueDate(tested, interval)) <= std::chrono::sys_days(day);
}

} // namespace lumo
