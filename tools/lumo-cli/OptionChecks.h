#pragma once
// Checks of command-line values, shared by lumo-cli and lumo-devsim (CLI11 validators).

#include "core/CFormat.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <limits>
#include <string>

namespace lumo::cli {

// A whole number from low to high, written in decimal. Given to an option with transform():
// CLI11 on its own reads "010" as octal and "0x10" as hexadecimal, while the device directory
// shows record numbers as "0012". The value is passed on without its leading zeros.
inline CLI::Validator wholeNumber(long long low, long long high = std::numeric_limits<int>::max()) {
    const std::string range = high == std::numeric_limits<int>::max()
                                  ? "from " + std::to_string(low) + " up"
                                  : "from " + std::to_string(low) + " to " + std::to_string(high);
    return CLI::Validator(
        [low, high, range](std::string& value) -> std::string {
            const std::string bad = value + " is not a whole number " + range;
            const bool negative = !value.empty() && value[0] == '-';
            std::size_t first = negative ? 1 : 0;
            if (value.size() == first) return bad;
            for (std::size_t i = first; i < value.size(); ++i)
                if (value[i] < '0' || value[i] > '9') return bad;
            while (first + 1 < value.size() && value[first] == '0')
                ++first;
            const std::string digits = value.substr(first);
            if (digits.size() > 12) return bad;
            const long long n = std::stoll(digits) * (negative ? -1 : 1);
            if (n < low || n > high) return bad;
            value = std::to_string(n);
            return {};
        },
        range);
}

// A decimal number from low to high, written in the "C" form ("1.5") whatever the locale. CLI11
// reads a number option with strtold, which follows the process's locale: under a decimal-comma
// locale it refuses "1.5" and takes "1,5". So such an option is bound to a text with this check
// (add_option_function<std::string>) and read with decimalValue.
inline CLI::Validator decimalNumber(double low, double high) {
    const std::string range = "from " + cformat("%g", low) + " to " + cformat("%g", high);
    return CLI::Validator(
        [low, high, range](std::string& value) -> std::string {
            std::size_t used = 0;
            const double v = parseLeadingDouble(value, &used);
            if (value.empty() || used != value.size() || !std::isfinite(v) || v < low || v > high)
                return value + " is not a number " + range + " (written 1.5)";
            return {};
        },
        range);
}

// The value of a text decimalNumber has checked.
inline double decimalValue(const std::string& text) {
    return parseLeadingDouble(text);
}

} // namespace lumo::cli
