#pragma once
// One entry of the device's record or plan directory, and the parser of its lines.

#include <string>
#include <string_view>

namespace lumo {

inline constexpr int kDirectoryMax = 100;
inline constexpr std::size_t kDirectoryTextChars = 39; // longer values are cut

struct DirectoryEntry {
    int number = 0;           // "#" line: record or plan number on the device
    std::string date;         // a line whose third character is "/": MM/DD/YY hh:mm:ss
    int tests = 0;            // TESTS=
    std::string company;      // COMPANY=
    std::string station;      // STATION=
    std::string circuit;      // CIRCUIT=
    std::string manufacturer; // MFR=
    std::string model;        // MODEL=
    std::string serialnumber; // SN=
    std::string rating;       // KVA=
    std::string operatorname; // OPERATOR=
    std::string testtype;     // TEST=
    std::string kneetype;     // KNEE=
};

// Applies one directory line that is neither a "#" line nor "DONE" to the entry: a date
// line is kept whole, and "KEY=value" stores the value under a known key (any case).
void applyDirectoryLine(DirectoryEntry& entry, std::string_view line);

} // namespace lumo
