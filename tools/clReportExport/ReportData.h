#pragma once
// The report data file as the generator reads it: validated against its schema, then
// loaded into plain values. Texts arrive pre-formatted; the generator only lays them out.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumo::reportgen {

struct PointRow {
    std::string number, amps, volts, resistance;
};

struct TestData {
    std::map<std::string, std::string> fields; // every simple element of <test>
    std::vector<PointRow> dataPoints, graphPoints;
    std::string get(const std::string& name) const {
        const auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    }
};

// The record read against its CT's rating (<assessment>), when the data has one.
struct AssessmentData {
    std::string verdict;
    std::vector<std::pair<std::string, bool>> lines; // text, and whether it is a FAIL
};

// The Accuracy page (<accuracy>), when the data has one: its lines in order.
struct AccuracyLine {
    enum class Kind { Text, Headings, Row };
    Kind kind = Kind::Text;
    std::string text;
    std::vector<std::string> cells;
    std::string result; // a row's: "PASS", "FAIL", "INCONCLUSIVE", "N/A"
};

struct ReportData {
    std::map<std::string, std::string> info; // <reportinfo> and <reportdata> elements
    std::vector<TestData> tests;
    std::optional<AssessmentData> assessment;
    std::optional<std::vector<AccuracyLine>> accuracy;
    std::vector<std::string> editNotes; // <edits>: one line an edit of the record
    std::string get(const std::string& name) const {
        const auto it = info.find(name);
        return it == info.end() ? std::string() : it->second;
    }
};

enum class LoadError { None, SchemaUnreadable, XmlUnreadable, XmlInvalid };

// Parses the schema and the data file and validates one against the other. On failure the
// message says what was wrong, with the line of the data file where libxml2 gives one.
LoadError loadReportData(const std::string& schemaPath, const std::string& xmlPath, ReportData& out,
                         std::string& message);

} // namespace lumo::reportgen
