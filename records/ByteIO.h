#pragma once
// Little-endian reads and writes on byte buffers, and the truncating number conversions
// the device images use. Every access is bounds-checked by the caller's span.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace lumo {

inline std::uint16_t readU16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::uint32_t readU32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline void writeU16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void writeU32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Truncation toward zero as a C cast does it, made total: NaN gives 0 and values
// beyond the 64-bit range saturate, so a wild figure can never be undefined behaviour.
inline std::int64_t truncToInt64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// The low 16 / 8 bits of the truncated value, as a store into a WORD or BYTE does.
inline std::uint16_t truncToU16(double v) {
    return static_cast<std::uint16_t>(truncToInt64(v));
}
inline std::uint8_t truncToU8(double v) {
    return static_cast<std::uint8_t>(truncToInt64(v));
}
// v x scale truncated toward zero, for the device's fixed-point fields (tenths, hundredths).
// A product within a millionth of a whole number counts as that number, so a value typed in
// decimals stores as typed: 0.29 x 100 is 28.999999999999996 in binary and stores 29, while
// 2.349 x 100 still stores 234.
inline std::int64_t truncScaled(double v, double scale) {
    const double p = v * scale;
    const double whole = std::nearbyint(p);
    return truncToInt64(std::fabs(p - whole) < 1e-6 ? whole : p);
}
inline std::uint16_t truncScaledToU16(double v, double scale) {
    return static_cast<std::uint16_t>(truncScaled(v, scale));
}
inline std::uint8_t truncScaledToU8(double v, double scale) {
    return static_cast<std::uint8_t>(truncScaled(v, scale));
}
inline int truncToInt(double v) {
    const std::int64_t t = truncToInt64(v);
    if (t > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (t < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

// A 20-byte device text field: zero bytes read as spaces, trailing spaces removed.
inline std::string readDeviceText(std::span<const std::uint8_t> b, std::size_t at,
                                  std::size_t width = 20) {
    std::string s(width, ' ');
    for (std::size_t i = 0; i < width; ++i) {
        const std::uint8_t c = b[at + i];
        s[i] = c == 0 ? ' ' : static_cast<char>(c);
    }
    const auto last = s.find_last_not_of(' ');
    s.erase(last == std::string::npos ? 0 : last + 1);
    return s;
}

// Writes a device text field: filled with spaces, then the first `width` characters, no
// terminator.
inline void writeDeviceText(std::span<std::uint8_t> b, std::size_t at, std::string_view text,
                            std::size_t width = 20) {
    std::memset(b.data() + at, ' ', width);
    const std::size_t n = text.size() < width ? text.size() : width;
    std::memcpy(b.data() + at, text.data(), n);
}

// Value of one hexadecimal digit, either case; -1 for any other character.
inline int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Limits a value to the length of the fixed buffer it stands for (buffer size - 1).
inline std::string limitText(std::string_view text, std::size_t maxChars) {
    return std::string(text.substr(0, maxChars));
}

} // namespace lumo
