#pragma once
// Bytes as the device writes them in text: two hexadecimal digits each.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// Each byte as two lower-case digits ("%02x"), no separators.
std::string hexEncode(std::span<const std::uint8_t> bytes);

// Reads the text in pairs of characters from the start; each pair is read as a hexadecimal
// number that stops at the first character that is not a digit ("4g" gives 4, "g4" 0). An
// odd last character is read alone. The caller removes line ends and spaces first.
std::vector<std::uint8_t> hexDecodePairs(std::string_view text);

} // namespace lumo
