#pragma once
// What the job report says about each record besides its own pages: one summary table row
// (station, circuit, manufacturer, serial number, date, taps tested, worst ratio error, the
// full tap's IEEE 45 knee, the verdict with its reason where the CT has a rating, and the
// history flag where the library knows the CT), the cover's texts gathered from all the
// records, and the job file that hands them and the records' report data files to the
// report generator.

#include "records/Assessment.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

class luTest;

struct JobReportRow {
    std::string station, circuit, manufacturer, serialnumber, date, taps, worstRatioError,
        fullTapKnee, verdict, verdictReason, historyFlag;
    // "outlier" where a figure stands out from the CT's sister units, with sisterReason the
    // figures in a line (UTF-8).
    std::string sisterFlag, sisterReason;
    std::string fileName; // the record file's name (the system's bytes), to tell like rows apart
    std::string xmlFile;  // the record's report data
};

// The record's row. Texts are the record's own bytes with the device's padding trimmed.
// taps: the tap names in report order ("X1-X2, X1-X3"; "Test n", n the record's own test
// number, for a test without one). worstRatioError: the ratio error furthest from 0 of the
// tests with a measured ratio and a nameplate, signed as LUMO's own pages show it
// (signedRatioError), with its tap: "-0.2500 (X1-X3)"; "N/A" when no test has one. The report's
// table says once under it what the sign means.
// fullTapKnee: the record's IEEE 45 knee voltage on the full winding ("%.2lf V (X1-X5)"): the
// assessment's full tap where there is one, else the test of the largest nameplate ratio;
// "none" where that curve has no knee, "N/A" without a test. verdict: "OK", "NOT OK" or
// "INCOMPLETE", with verdictReason its reason in a line; "no rating" (no reason) without an
// assessment. historyFlag and the sister flag are left to the caller.
JobReportRow jobReportRow(const luTest& record, const std::optional<Assessment>& assessment);

// Why an assessment came to its verdict, in a line: the first FAIL ("X1-X3 ratio: ..."), for
// an INCOMPLETE one the first open check ("X1-X5 class: Rct not known"), each with how many
// more; for OK "every check passed".
std::string verdictReason(const Assessment& assessment);

// Texts compared as a person reads them: runs of digits by their numbers (FEEDER 2 before
// FEEDER 10), the rest letter by letter ignoring case; negative when a comes first.
int naturalCompare(const std::string& a, const std::string& b);

// The order of the job report: by station, then circuit, naturally; records alike in both
// keep the order given. Returns the indexes of rows in that order.
std::vector<std::size_t> jobReportOrder(const std::vector<JobReportRow>& rows);

// The cover's texts, gathered from every record of the report.
struct JobCover {
    std::string company;   // each company once, in the order met
    std::string stations;  // each station once, in natural order
    std::string operators; // each operator once, in the order met
    std::string testDates; // the first and last date ("11/24/26 – 11/28/26"), one when alike
    std::string testSet;   // the device models the records' plans were made for ("M400X")
};
JobCover jobReportCover(const std::vector<const luTest*>& records);

// The company named on the cover: the records' companies, each once, in the order met.
std::string jobReportCompany(const std::vector<const luTest*>& records);

struct JobFile {
    std::string title; // UTF-8, as the user typed it; empty: the template's title
    std::string reportDateTime, reportLogo;
    JobCover cover;
    std::vector<JobReportRow> rows;
};

// The job file the report generator reads (`clReportExport --job`), in UTF-8.
std::string JobFileContent(const JobFile& job);

} // namespace lumo
