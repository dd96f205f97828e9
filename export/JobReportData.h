#pragma once
// What the job report says about each record besides its own pages: one summary table row
// (station, circuit, manufacturer, serial number, date, taps tested, worst ratio error and
// the verdict where the CT has a rating), and the job file that hands the rows, the cover's
// texts and the records' report data files to the report generator.

#include "records/Assessment.h"

#include <optional>
#include <string>
#include <vector>

namespace lumo {

class luTest;

struct JobReportRow {
    std::string station, circuit, manufacturer, serialnumber, date, taps, worstRatioError, verdict;
    std::string fileName; // the record file's name (the system's bytes), to tell like rows apart
    std::string xmlFile;  // the record's report data
};

// The record's row. Texts are the record's own bytes with the device's padding trimmed.
// taps: the tap names in report order ("X1-X2, X1-X3"; "Test n" for a test without one).
// worstRatioError: the largest ratio error of the tests with a measured ratio, by the rule
// every report follows (ratioError), as the report writes ratio errors ("%4.4lf"), with its
// tap: "0.2500 (X1-X3)"; "N/A" when no test has one (an exact ratio has none). verdict: "OK", "NOT
// OK" or "INCOMPLETE"; "no rating" without an assessment.
JobReportRow jobReportRow(const luTest& record, const std::optional<Assessment>& assessment);

// The company named on the cover: the records' companies, each once, in the order met.
std::string jobReportCompany(const std::vector<const luTest*>& records);

struct JobFile {
    std::string title; // UTF-8, as the user typed it; empty: the template's title
    std::string reportDateTime, company, reportLogo;
    std::vector<JobReportRow> rows;
};

// The job file the report generator reads (`clReportExport --job`), in UTF-8.
std::string JobFileContent(const JobFile& job);

} // namespace lumo
