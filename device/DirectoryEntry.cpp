/*
 * Fills a directory entry one text line at a time. Each call changes only the fields its line
 * names, so the caller passes the same entry for all the lines that belong to it.
 */
#include "device/DirectoryEntry.h"

#include "core/CFormat.h"

#include <cctype>

namespace lumo {
namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
    // Lengths must match, which keeps TEST and TESTS apart.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string cut(std::string_view s) {
    return std::string(s.substr(0, kDirectoryTextChars));
}

} // namespace

void applyDirectoryLine(DirectoryEntry& e, std::string_view line) {
    // There is no return here: a date line normally ends at the check for '=' just below.
    if (line.size() >= 3 && line[2] == '/') e.date = cut(line);
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = line.substr(0, eq);
    const std::string_view value = line.substr(eq + 1);
    struct Field {
        const char* key;
        std::string DirectoryEntry::*member;
    };
    static const Field fields[] = {
        {"COMPANY", &DirectoryEntry::company}, {"STATION", &DirectoryEntry::station},
        {"CIRCUIT", &DirectoryEntry::circuit}, {"MFR", &DirectoryEntry::manufacturer},
        {"MODEL", &DirectoryEntry::model},     {"SN", &DirectoryEntry::serialnumber},
        {"KVA", &DirectoryEntry::rating},      {"OPERATOR", &DirectoryEntry::operatorname},
        {"TEST", &DirectoryEntry::testtype},   {"KNEE", &DirectoryEntry::kneetype},
    };
    // Handled outside the table because it is the one key stored as a number.
    if (equalsNoCase(key, "TESTS")) {
        e.tests = parseLeadingInt(value);
        return;
    }
    // A key that is not in the table leaves the entry unchanged.
    for (const Field& f : fields)
        if (equalsNoCase(key, f.key)) {
            e.*f.member = cut(value);
            return;
        }
}

} // namespace lumo
