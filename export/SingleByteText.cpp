/*
 * Converts single-byte text to UTF-8 and checks whether bytes already are UTF-8. The two are
 * independent and keep no state; a caller can use the check to avoid encoding a text twice.
 */
#include "export/SingleByteText.h"

#include <cstdint>

namespace lumo {
namespace {

// Windows-1252 0x80..0x9F; the rest of the upper half equals Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

std::string singleByteToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b < 0x80) {
            out += ch;
            continue;
        }
        // Only 0x80 to 0x9F need the table; from 0xA0 up the byte is the code point.
        const char16_t u = b < 0xA0 ? kHigh[b - 0x80] : char16_t(b);
        // Two bytes reach up to U+07FF: 0xB0 becomes C2 B0. Table entries above that take three:
        // 0x80 is U+20AC and becomes E2 82 AC.
        if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

// Empty text and plain ASCII count as UTF-8. A lone 0xB0 does not, as it cannot begin a character.
bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        int more = 0;
        std::uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 could only begin overlong forms, and F5 and up only values past U+10FFFF.
        if (b >= 0xC2 && b <= 0xDF)
            more = 1, cp = b & 0x1F;
        else if (b >= 0xE0 && b <= 0xEF)
            more = 2, cp = b & 0x0F;
        else if (b >= 0xF0 && b <= 0xF4)
            more = 3, cp = b & 0x07;
        else
            return false;
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + static_cast<std::size_t>(more) >= text.size()) return false;
        for (int k = 1; k <= more; ++k) {
            const auto c = static_cast<std::uint8_t>(text[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) return false;
            // Each following byte adds six bits: C2 B0 gives 2, then 2 * 64 + 0x30 = 0xB0.
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

} // namespace lumo
