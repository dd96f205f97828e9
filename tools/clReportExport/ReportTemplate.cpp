/*
 * Reads "key = value" text line by line into a ReportTemplate, where a key the text leaves out
 * keeps the value it had. loadTemplate only fetches the file; parseTemplate does the parsing and
 * the checks. The first bad line ends the parse with a message that starts like "path:12:", and
 * the keys before it are already stored by then, so the template is usable only after a true
 * return. A key given twice keeps its last value.
 */
#include "tools/clReportExport/ReportTemplate.h"

#include "core/AtomicFile.h"
#include "core/CFormat.h"

#include <regex>

namespace lumo::reportgen {
namespace {

// Stripping '\r' as well lets files with CRLF line ends parse the same. A text of blanks alone
// gives an empty string.
std::string trim(std::string s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The number must take up the whole text, so a unit after it, as in "15mm", is refused. Both
// bounds are allowed values, and out is untouched on failure.
bool number(const std::string& v, double lo, double hi, double& out) {
    std::size_t used = 0;
    const double d = parseLeadingDouble(v, &used);
    if (used == 0 || used != v.size() || d < lo || d > hi) return false;
    out = d;
    return true;
}

} // namespace

bool loadTemplate(const std::string& path, ReportTemplate& t, std::string& message) {
    const auto text = readWholeFile(path, 1 << 20);
    if (!text) {
        message = "cannot read the template " + path;
        return false;
    }
    return parseTemplate(*text, path, t, message);
}

bool parseTemplate(std::string_view text, const std::string& path, ReportTemplate& t,
                   std::string& message) {
    std::size_t pos = 0;
    int lineNo = 0;
    // A last line without a newline ends at text.size(); pos then becomes size + 1, which ends the
    // loop.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = trim(std::string(text.substr(pos, end - pos)));
        pos = end + 1;
        ++lineNo;
        // '#' starts a comment only as the first character of a line, so "accent = #00468C" keeps
        // its value.
        if (line.empty() || line[0] == '#') continue;
        // The first '=' splits the line, so a value may hold more of them: "title = A = B" gives
        // "A = B".
        const auto eq = line.find('=');
        // Returns false so that a bad line can set the message and leave in one statement.
        auto fail = [&](const std::string& why) {
            message = path + ":" + std::to_string(lineNo) + ": " + why;
            return false;
        };
        if (eq == std::string::npos) return fail("expected \"key = value\"");
        const std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        if (key == "page.size") {
            // Values are compared by exact case: "a4" is refused.
            if (value != "Letter" && value != "A4" && value != "Legal")
                return fail("page.size is Letter, A4 or Legal");
            t.pageSize = value;
        } else if (key == "page.orientation") {
            if (value != "portrait" && value != "landscape")
                return fail("page.orientation is portrait or landscape");
            t.landscape = value == "landscape";
        } else if (key == "margin") {
            if (!number(value, 0, 60, t.marginMm)) return fail("margin is 0 to 60 mm");
        } else if (key == "font.family") {
            t.fontFamily = value;
        } else if (key == "font.body") {
            if (!number(value, 4, 24, t.bodyPt)) return fail("font.body is 4 to 24 pt");
        } else if (key == "font.heading") {
            if (!number(value, 4, 36, t.headingPt)) return fail("font.heading is 4 to 36 pt");
        } else if (key == "font.title") {
            if (!number(value, 4, 48, t.titlePt)) return fail("font.title is 4 to 48 pt");
        } else if (key == "title") {
            t.title = value;
        } else if (key == "footer") {
            t.footer = value;
        } else if (key == "logo.height") {
            if (!number(value, 0, 60, t.logoHeightMm)) return fail("logo.height is 0 to 60 mm");
        } else if (key == "logo.align") {
            if (value != "left" && value != "center" && value != "right")
                return fail("logo.align is left, center or right");
            t.logoAlign = value;
        } else if (key == "accent") {
            // regex_match tests the whole value, so "#00468C" passes while "#048" does not.
            if (!std::regex_match(value, std::regex("#[0-9A-Fa-f]{6}")))
                return fail("accent is a colour #RRGGBB");
            t.accent = value;
        } else if (key == "table.points") {
            if (value != "yes" && value != "no") return fail("table.points is yes or no");
            t.pointTables = value == "yes";
        } else if (key == "image.height") {
            if (!number(value, 20, 250, t.imageHeightMm))
                return fail("image.height is 20 to 250 mm");
        } else {
            // Refusing unknown keys makes a misspelt one show up as an error instead of quietly
            // leaving the default in place.
            return fail("unknown key \"" + key + "\"");
        }
    }
    return true;
}

} // namespace lumo::reportgen
