/*
 * Translates between Windows-1252 bytes, UTF-8 and single characters. Everything that reads UTF-8
 * steps through the text with readUtf8, which reports how far to advance even when it fails, so a
 * caller can stop at a bad byte or go on behind it. codePageByte and codePageCharacter are the two
 * directions of the same mapping and share the kHigh table. The conversions differ in what they do
 * with a character that does not fit: refuse the whole text, return that character, or put '?' in
 * its place.
 */
#include "core/TextEncoding.h"

#include <array>
#include <cstdint>

namespace lumo {
namespace {

// 0x80..0x9F of Windows-1252; from 0xA0 up the code page equals Latin-1. The five unassigned
// bytes keep the control character of their own number.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The code-page byte of a character, or nothing.
std::optional<char> codePageByte(char32_t c) {
    // 0x80 to 0x9F are left to the table: U+20AC is found at 0 and gives 0x80, U+0081 at 1 gives
    // 0x81, but U+0080 is not in it and gives nothing.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c) return static_cast<char>(0x80 + i);
    return std::nullopt;
}

// Reads one UTF-8 character at text[i]; its length in `length`, or nothing when the bytes
// there are not UTF-8 (length 1 then).
std::optional<char32_t> readUtf8(std::string_view text, std::size_t i, std::size_t& length) {
    // Set before any return, so a loop that steps by length always moves on, by one byte after a
    // failure.
    length = 1;
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b < 0x80) return b;
    std::size_t more = 0;
    char32_t c = 0;
    // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 and up only values past U+10FFFF, so
    // no branch takes them. Each branch keeps the lead byte's data bits and the number of bytes to
    // follow.
    if (b >= 0xC2 && b <= 0xDF)
        more = 1, c = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF)
        more = 2, c = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4)
        more = 3, c = b & 0x07;
    else
        return std::nullopt;
    // A character cut off by the end of the text counts as not UTF-8.
    if (i + more >= text.size()) return std::nullopt;
    for (std::size_t k = 1; k <= more; ++k) {
        const auto n = static_cast<std::uint8_t>(text[i + k]);
        if ((n & 0xC0) != 0x80) return std::nullopt;
        // Each following byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and then 0x20AC.
        c = (c << 6) | (n & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((more == 2 && c < 0x800) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    length = more + 1;
    return c;
}

} // namespace

void appendUtf8(std::string& out, char32_t c) {
    // The value is not checked: a surrogate would be written as three bytes that readUtf8 refuses.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u32string textCharacters(std::string_view text) {
    std::u32string out;
    // Each character takes at least one byte, so the byte count is enough room.
    out.reserve(text.size());
    for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
        const auto c = readUtf8(text, i, length);
        // Decided character by character, so one text may mix both: a lone E9 before a plain
        // letter becomes U+00E9 while valid sequences around it are read as UTF-8.
        out.push_back(c ? *c : codePageCharacter(static_cast<unsigned char>(text[i])));
    }
    return out;
}

char32_t codePageCharacter(unsigned char byte) {
    // The parameter must be unsigned; callers cast, because a plain char of 0x80 or more may be
    // negative.
    if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80u];
    return byte;
}

std::string codePageToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char b : bytes)
        appendUtf8(out, codePageCharacter(static_cast<unsigned char>(b)));
    return out;
}

std::optional<std::string> utf8ToCodePage(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0, length = 0; i < utf8.size(); i += length) {
        const auto c = readUtf8(utf8, i, length);
        const auto byte = c ? codePageByte(*c) : std::nullopt;
        // All or nothing: one character that does not fit drops what was converted so far.
        if (!byte) return std::nullopt;
        out += *byte;
    }
    return out;
}

std::string firstUnstorableCharacter(std::string_view utf8) {
    for (std::size_t i = 0, length = 0; i < utf8.size(); i += length) {
        const auto c = readUtf8(utf8, i, length);
        // length is 1 for a bad byte, so the piece returned is then that single byte and may
        // itself not be UTF-8.
        if (!c || !codePageByte(*c)) return std::string(utf8.substr(i, length));
    }
    return {};
}

std::string fileNameToUtf8(std::string_view name) {
    // A code-page name whose bytes happen to form valid UTF-8 is taken as UTF-8: C3 A9 shows as
    // one character, not two.
    return isUtf8(name) ? std::string(name) : codePageToUtf8(name);
}

std::string fileNameToCodePage(std::string_view name) {
    if (!isUtf8(name)) return std::string(name);
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0, length = 0; i < name.size(); i += length) {
        const auto c = readUtf8(name, i, length);
        // c is used without a test because isUtf8 has already accepted the whole name.
        out += codePageByte(*c).value_or('?');
    }
    return out;
}

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0, length = 0; i < text.size(); i += length)
        if (!readUtf8(text, i, length)) return false;
    return true;
}

} // namespace lumo
