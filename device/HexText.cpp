/*
 * Turns bytes into hexadecimal text and back; decoding never fails, since a bad digit only
 * shortens the number of its own pair.
 */
#include "device/HexText.h"

#include "records/ByteIO.h"

namespace lumo {

std::string hexEncode(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

std::vector<std::uint8_t> hexDecodePairs(std::string_view text) {
    std::vector<std::uint8_t> out;
    // The extra one leaves room for an odd last character: "1f3" gives two bytes, 0x1f and 0x03.
    out.reserve(text.size() / 2 + 1);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (std::size_t k = i; k < i + 2 && k < text.size(); ++k) {
            const int d = hexDigitValue(text[k]);
            if (d < 0) break;
            value = value * 16 + d;
        }
        out.push_back(static_cast<std::uint8_t>(value));
    }
    return out;
}

} // namespace lumo
