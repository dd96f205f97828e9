// The text a device sends for a stored record: the block in hexadecimal, the device's graph
// points ("GRAPH" sections) and its burden and phase error tables ("BURDEN TABLE" sections),
// ending with "DONE".

#include "core/CFormat.h"
#include "records/ByteIO.h"
#include "records/luTest.h"

#include <algorithm>

namespace lumo {
namespace {

// Calls f(line) for every LF-terminated line from `from` on, CR and LF removed; a final piece
// without LF is not examined. f returns false to stop.
template <typename F> void forEachLine(std::string_view text, std::size_t from, F f) {
    std::size_t pos = from;
    while (pos < text.size()) {
        const std::size_t lf = text.find('\n', pos);
        if (lf == std::string_view::npos) return;
        std::string line(text.substr(pos, lf - pos));
        std::erase(line, '\r');
        pos = lf + 1;
        if (!f(std::string_view(line))) return;
    }
}

// Position just after the line holding `at` (or the end of the text).
std::size_t afterLineOf(std::string_view text, std::size_t at) {
    const std::size_t lf = text.find('\n', at);
    return lf == std::string_view::npos ? text.size() : lf + 1;
}

bool contains(std::string_view line, std::string_view word) {
    return line.find(word) != std::string_view::npos;
}

bool isBurdenMarker(std::string_view line) {
    return contains(line, "BURDEN TABLE") || contains(line, "BURDEN ERROR TABLE");
}

// "Amps, 0.050 Volts, 123.4 2468.0": the two labels become blanks and up to three numbers
// are read; a line with fewer readable numbers changes only the ones it has.
void readGraphLine(std::string_view line, GraphPoint& gp) {
    std::string s(line);
    for (const std::string_view label : {std::string_view("Amps,"), std::string_view("Volts,")}) {
        for (std::size_t at = s.find(label); at != std::string::npos; at = s.find(label, at))
            s.replace(at, label.size(), std::string(label.size(), ' '));
    }
    double* targets[] = {&gp.gpAmps, &gp.gpVolts, &gp.gpAux};
    std::string_view rest(s);
    for (double* target : targets) {
        std::size_t used = 0;
        const double v = parseLeadingDouble(rest, &used);
        if (used == 0) return;
        *target = v;
        rest.remove_prefix(used);
    }
}

// Where the hex part of a device text ends: at the first "GRAPH", or without graph sections
// at the first burden marker or "DONE" line, so tables and "DONE" are never read as block
// bytes.
std::size_t hexPartEnd(std::string_view text) {
    std::size_t hexEnd = text.find("GRAPH");
    if (hexEnd == std::string_view::npos) {
        std::size_t b = text.find("BURDEN TABLE");
        if (b == std::string_view::npos) b = text.find("BURDEN ERROR TABLE");
        hexEnd = std::min(b, text.size());
        for (const std::string_view word :
             {std::string_view("\nDONE"), std::string_view("\ndone")}) {
            const std::size_t done = text.find(word);
            if (done != std::string_view::npos) hexEnd = std::min(hexEnd, done);
        }
        if (text.substr(0, 4) == "DONE" || text.substr(0, 4) == "done") hexEnd = 0;
    }
    return hexEnd;
}

} // namespace

bool luTest::holdsDeviceBlock(std::string_view text) {
    const std::size_t hexEnd = hexPartEnd(text);
    std::string hex;
    for (std::size_t i = 0; i < hexEnd; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n' || c == ' ') continue;
        if (hexDigitValue(c) < 0) return false; // noise, not a block
        hex.push_back(c);
    }
    const std::size_t bytes = hex.size() / 2;
    if (bytes < kTestEntryBase) return false;
    // The header's first byte is the number of tests; each has its entry after the header.
    const auto tests = static_cast<std::size_t>(
        std::min(hexDigitValue(hex[0]) * 16 + hexDigitValue(hex[1]), kMaxTests));
    return bytes >= kTestEntryBase + tests * kTestEntrySize;
}

void luTest::parseDeviceText(std::string_view text, bool sectionsOnly,
                             const RecordSettings& settings) {
    const std::size_t g = text.find("GRAPH");
    std::size_t b = text.find("BURDEN TABLE");
    if (b == std::string_view::npos) b = text.find("BURDEN ERROR TABLE");

    if (!sectionsOnly) {
        reset(settings);
        // The hex part runs up to the first "GRAPH". A text without graph sections must not
        // read its tables or its "DONE" as block bytes, so the hex part then ends at the
        // first burden marker or "DONE" line instead.
        const std::size_t hexEnd = hexPartEnd(text);
        // Pairs of characters, blanks and line ends skipped. A hexadecimal reader stops at
        // the first character that does not fit: "3G" reads 3, "G3" reads nothing (0), and a
        // lone last digit reads on its own. Digits beyond the 8192 bytes are ignored.
        std::size_t byteIndex = 0;
        char first = 0;
        bool haveFirst = false;
        auto emit = [&](char c1, int second) {
            const int hi = hexDigitValue(c1);
            const int byte = hi < 0 ? 0 : (second < 0 ? hi : hi * 16 + second);
            deviceBlock[byteIndex++] = static_cast<std::uint8_t>(byte);
        };
        for (std::size_t i = 0; i < hexEnd && byteIndex < kDeviceBlockSize; ++i) {
            const char c = text[i];
            if (c == '\r' || c == '\n' || c == ' ') continue;
            if (!haveFirst) {
                first = c;
                haveFirst = true;
                continue;
            }
            emit(first, hexDigitValue(c));
            haveFirst = false;
        }
        if (haveFirst && byteIndex < kDeviceBlockSize) emit(first, -1);
        decode();
    }

    if (g != std::string_view::npos) {
        int t = 0, n = 0;
        forEachLine(text, afterLineOf(text, g), [&](std::string_view line) {
            if (contains(line, "GRAPH")) {
                ++t;
                n = 0;
            } else if (contains(line, "Amps")) {
                // Sections and lines beyond the record's 20 tests and 21 points are dropped.
                if (t < kMaxTests && n < kGraphPointCount)
                    readGraphLine(line, tests[static_cast<std::size_t>(t)]
                                            .graphPoints[static_cast<std::size_t>(n)]);
                ++n;
            }
            return true;
        });
    }

    if (b != std::string_view::npos) {
        int t = 0;
        tests[0].szBurdenTable.clear();
        forEachLine(text, afterLineOf(text, b), [&](std::string_view line) {
            if (isBurdenMarker(line)) {
                ++t;
                if (t < kMaxTests) tests[static_cast<std::size_t>(t)].szBurdenTable.clear();
                return true;
            }
            if (line == "DONE") return false;
            if (!line.empty() && t < kMaxTests) {
                std::string& table = tests[static_cast<std::size_t>(t)].szBurdenTable;
                table.append(line);
                table += "\r\n";
            }
            return true;
        });
    }
}

} // namespace lumo
