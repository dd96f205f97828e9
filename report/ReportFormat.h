#pragma once
// Small helpers the report's texts share.

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace lumo {

// Truncation toward zero for whole-number fields ("%d AMP", "Voltage: %-5d"). Values a
// damaged file may carry (not a number, beyond the int range) give 0 or the range limit
// instead of undefined behaviour.
inline int truncToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Characters in the longest line of a CR-separated text (UTF-8 continuation bytes are not
// counted).
inline int longestLineChars(std::string_view text) {
    int best = 0, n = 0;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            n = 0;
            continue;
        }
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
        if (n > best) best = n;
    }
    return best;
}

} // namespace lumo
