#pragma once
// The XML report data of one record: the element tree the report generator's schema and
// template expect, values pre-formatted as the printed report shows them.

#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumo {

class luTest;

// The record read against its CT's rating, in the words of the assessment page: the verdict
// line ("Overall Assessment: OK") and the lines under it, each with whether it is a FAIL.
struct XmlReportAssessment {
    std::string verdict;
    std::vector<std::pair<std::string, bool>> lines;
};

// The Accuracy page as its lines: a text, the headings of a tap's table, or one of its rows
// (cells, and the point's result: "PASS", "FAIL", "INCONCLUSIVE" or "N/A").
struct XmlReportAccuracyLine {
    enum class Kind { Text, Headings, Row };
    Kind kind = Kind::Text;
    std::string text;
    std::vector<std::string> cells;
    std::string result;
};
struct XmlReportAccuracy {
    std::vector<XmlReportAccuracyLine> lines;
};

struct XmlReportOptions {
    std::string installDir;     // where report_logo.bmp and the TestColor swatches live
    std::time_t reportTime = 0; // 0: now
    // When the CT has a rating: written after the tests as <assessment>.
    std::optional<XmlReportAssessment> assessment;
    // With the assessment: written after it as <accuracy>.
    std::optional<XmlReportAccuracy> accuracy;
    // What the edits that made the record changed, one line an edit (UTF-8, "edited on DATE by
    // USER: ..."): written last as <edits>, which the PDF's summary names.
    std::vector<std::string> editNotes;
};

// The version text of the application written into every report.
inline constexpr const char* kProgramVersion = "5.8";

// The date and time a report is made, as every report writes it ("Dec 15, 2026 03:51 AM"),
// in English whatever the user's locale; 0 is now.
std::string reportDateTime(std::time_t when);

std::string XmlReportContent(const luTest& record, const XmlReportOptions& options);

// Builds the tree in memory and writes it in one piece, atomically. False when the file
// cannot be written.
bool WriteXmlReport(const luTest& record, const std::string& path, const XmlReportOptions& options);

} // namespace lumo
