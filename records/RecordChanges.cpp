/*
 * Compares two records and writes a line for each difference found, in a fixed order: the record's
 * own texts and settings, then test by test, then the number of tests. Most values are turned into
 * display text first and compared as that text, so two values that read the same give no line. The
 * measured points are the exception, being compared as numbers.
 */
#include "records/RecordChanges.h"

#include "core/CFormat.h"
#include "core/TextEncoding.h"
#include "records/TapNames.h"

#include <algorithm>

namespace lumo {
namespace {

const char* const kArrow = " \u2192 ";

// The note pad's lines on one line, as a change is one.
std::string oneLine(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // "\r\n" counts as one break, so "a\r\nb" becomes "a / b". Notes that differ just in
            // their kind of line ending therefore compare equal.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += " / ";
        } else {
            out += text[i];
        }
    }
    return out;
}

// A text as the report shows it: the device pads its fields with blanks, and a form that
// writes a note back may pad it otherwise, which changes nothing anyone reads.
std::string shownText(const std::string& text) {
    // For an empty or all-blank text the search returns npos, and npos + 1 wraps to 0, so the
    // result is empty and a blank field equals an empty one.
    return codePageToUtf8(text.substr(0, text.find_last_not_of(' ') + 1));
}

// Codes out of range all read "none", so a change from one such code to another gives no line.
std::string tapText(int code) {
    return code >= 1 && code <= kTapCount ? tapName(code) : std::string("none");
}

} // namespace

std::vector<std::string> recordChanges(const luTest& before, const luTest& after) {
    std::vector<std::string> out;
    const auto changed = [&](const std::string& what, const std::string& was,
                             const std::string& now) {
        if (was != now) out.push_back(what + ": " + was + kArrow + now);
    };
    const std::pair<const char*, std::string luTest::*> texts[] = {
        {"company", &luTest::company},
        {"station", &luTest::station},
        {"circuit", &luTest::circuit},
        {"manufacturer", &luTest::manufacturer},
        {"model", &luTest::model},
        {"serialnumber", &luTest::serialnumber},
        {"operatorname", &luTest::operatorname},
        {"comment", &luTest::comment}};
    for (const auto& [name, field] : texts)
        changed(name, shownText(before.*field), shownText(after.*field));
    changed("kneetype", codePageToUtf8(before.kneetypestr), codePageToUtf8(after.kneetypestr));
    changed("frequency", before.frequency ? "50 Hz" : "60 Hz", after.frequency ? "50 Hz" : "60 Hz");
    changed("taporder", codePageToUtf8(before.taporder), codePageToUtf8(after.taporder));
    changed("note pad", codePageToUtf8(oneLine(before.testnote)),
            codePageToUtf8(oneLine(after.testnote)));

    // Just the tests both records hold are compared, and the clamp keeps the index inside the
    // arrays whatever numtests says. With 3 tests before and 5 after, tests 1 to 3 are compared
    // and the last line reads "tests: 3 → 5".
    const int tests = std::clamp(std::min(before.numtests, after.numtests), 0, kMaxTests);
    for (int t = 0; t < tests; ++t) {
        const TestResult& a = before.tests[static_cast<std::size_t>(t)];
        const TestResult& b = after.tests[static_cast<std::size_t>(t)];
        const std::string test = cformat("test %d ", t + 1);
        changed(test + "nameplate", cformat("%d/%g", a.nNamePlateNum, a.fNamePlateDen),
                cformat("%d/%g", b.nNamePlateNum, b.fNamePlateDen));
        changed(test + "tap", tapText(a.nTapConnection), tapText(b.nTapConnection));
        changed(test + "voltage", cformat("%g V", a.fVoltageRange),
                cformat("%g V", b.fVoltageRange));
        changed(test + "note", shownText(a.szTestNote), shownText(b.szTestNote));
        // The measured points, slot by slot as the override writes them (slot 0 is point 1).
        for (std::size_t p = 0; p < a.dpAmps.size(); ++p) {
            if (a.dpAmps[p] == b.dpAmps[p] && a.dpVolts[p] == b.dpVolts[p]) continue;
            out.push_back(cformat("test %d point %d: %g A, %g V", t + 1, static_cast<int>(p) + 1,
                                  a.dpAmps[p], a.dpVolts[p]) +
                          kArrow + cformat("%g A, %g V", b.dpAmps[p], b.dpVolts[p]));
        }
    }
    if (before.numtests != after.numtests)
        out.push_back(cformat("tests: %d", before.numtests) + kArrow +
                      cformat("%d", after.numtests));
    return out;
}

} // namespace lumo
