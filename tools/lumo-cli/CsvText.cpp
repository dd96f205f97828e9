/*
 * Builds one CSV record, quoting only the fields that need it; an empty list gives a bare CR LF.
 */
#include "tools/lumo-cli/CsvText.h"

namespace lumo::cli {

std::string csvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        const std::string& f = fields[i];
        if (f.find_first_of(",\"\r\n") == std::string::npos) {
            line += f;
            continue;
        }
        line += '"';
        for (const char c : f) {
            // A quote goes out twice: 5" CT becomes "5"" CT".
            if (c == '"') line += '"';
            line += c;
        }
        line += '"';
    }
    return line + "\r\n";
}

} // namespace lumo::cli
