/*
 * Walks the items of a HID report descriptor to find the longest input and output report. Size,
 * count and report ID are running values that stay in force until changed; each input or output
 * item adds its bits to the report ID current at that point. A descriptor that is cut short, pops
 * an empty stack or declares neither kind of report gives nothing.
 */
#include "device/HidReportDescriptor.h"

#include <map>
#include <vector>

namespace lumo {

std::optional<ParsedReportDescriptor> parseReportDescriptor(std::span<const std::uint8_t> desc) {
    struct Globals {
        std::uint32_t reportSize = 0, reportCount = 0, reportId = 0;
    };
    Globals g;
    std::vector<Globals> stack;
    std::map<std::uint32_t, std::uint64_t> inputBits, outputBits; // per report ID
    bool numbered = false;

    std::size_t i = 0;
    while (i < desc.size()) {
        const std::uint8_t prefix = desc[i];
        if (prefix == 0xFE) { // long item: skip it
            if (i + 2 >= desc.size()) return std::nullopt;
            // Prefix, length byte and tag byte come before the data, hence the 3.
            i += 3 + desc[i + 1];
            continue;
        }
        std::size_t size = prefix & 0x03;
        // The two size bits can say 0, 1, 2 or 4 bytes; code 3 means 4.
        if (size == 3) size = 4;
        if (i + 1 + size > desc.size()) return std::nullopt;
        std::uint32_t value = 0;
        // Data is little-endian: the bytes 00 01 give 256.
        for (std::size_t k = 0; k < size; ++k)
            value |= static_cast<std::uint32_t>(desc[i + 1 + k]) << (8 * k);
        const std::uint8_t tag = prefix & 0xFC;
        switch (tag) {
        case 0x74:
            g.reportSize = value;
            break;
        case 0x94:
            g.reportCount = value;
            break;
        case 0x84:
            g.reportId = value;
            numbered = true;
            break;
        case 0xA4:
            stack.push_back(g);
            break;
        case 0xB4:
            if (stack.empty()) return std::nullopt;
            g = stack.back();
            stack.pop_back();
            break;
        case 0x80:
            // Several items may share one report, so bits are summed. One factor is widened first
            // to keep the product from wrapping at 32 bits.
            inputBits[g.reportId] += std::uint64_t{g.reportSize} * g.reportCount;
            break;
        case 0x90:
            outputBits[g.reportId] += std::uint64_t{g.reportSize} * g.reportCount;
            break;
        default:
            break;
        }
        i += 1 + size;
    }
    if (inputBits.empty() && outputBits.empty()) return std::nullopt;
    auto longest = [](const std::map<std::uint32_t, std::uint64_t>& m) {
        std::uint64_t best = 0;
        // Bits are rounded up to whole bytes: 64 fields of 8 bits make 512 bits, 64 bytes, and a
        // length of 65 with the ID byte.
        for (const auto& [id, bits] : m)
            best = std::max(best, (bits + 7) / 8);
        return static_cast<std::size_t>(best + 1); // + the report ID byte
    };
    ParsedReportDescriptor r;
    // Zero means that no report goes in this direction, so the ID byte is not counted either.
    r.lengths.input = inputBits.empty() ? 0 : longest(inputBits);
    r.lengths.output = outputBits.empty() ? 0 : longest(outputBits);
    r.numberedReports = numbered;
    return r;
}

} // namespace lumo
