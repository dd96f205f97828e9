#include "export/JobReportData.h"

#include "core/CFormat.h"
#include "export/XmlWriter.h"
#include "records/DerivedFigures.h"
#include "records/ReportOrder.h"
#include "records/TapNames.h"
#include "records/luTest.h"

#include <algorithm>

namespace lumo {
namespace {

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

JobReportRow jobReportRow(const luTest& record, const std::optional<Assessment>& assessment) {
    JobReportRow row;
    row.station = trimmed(record.station);
    row.circuit = trimmed(record.circuit);
    row.manufacturer = trimmed(record.manufacturer);
    row.serialnumber = trimmed(record.serialnumber);
    row.date = trimmed(record.testdatetime);
    row.fileName = record.filename;
    std::optional<double> worst;
    std::string worstTap;
    const std::vector<int> order = reportOrder(record);
    for (std::size_t p = 0; p < order.size(); ++p) {
        const TestResult& t = record.tests[static_cast<std::size_t>(order[p])];
        std::string tap = tapName(t.nTapConnection);
        if (tap.empty()) tap = cformat("Test %d", static_cast<int>(p + 1));
        row.taps += (row.taps.empty() ? "" : ", ") + tap;
        // A ratio the device did not measure is 0: no error to speak of. Otherwise the error
        // is the one the record's own report shows, "N/A" (none) when exact.
        if (!(t.fTestRatio > 0)) continue;
        const auto e = ratioError(t);
        if (e && (!worst || *e > *worst)) worst = e, worstTap = tap;
    }
    row.worstRatioError = worst ? cformat("%4.4lf", *worst) + " (" + worstTap + ")" : "N/A";
    row.verdict = assessment ? verdictText(assessment->overall) : "no rating";
    return row;
}

std::string jobReportCompany(const std::vector<const luTest*>& records) {
    std::vector<std::string> seen;
    for (const luTest* r : records) {
        const std::string c = trimmed(r->company);
        if (!c.empty() && std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
    }
    std::string out;
    for (const std::string& c : seen)
        out += (out.empty() ? "" : ", ") + c;
    return out;
}

std::string JobFileContent(const JobFile& job) {
    std::string out;
    XmlWriter w(out);
    w.OpenTag("jobreport");
    w.WriteUtf8Text("title", job.title);
    w.WriteText("reportdatetime", job.reportDateTime);
    w.WriteText("company", job.company);
    w.WriteFileName("reportlogo", job.reportLogo);
    for (const JobReportRow& r : job.rows) {
        w.OpenTag("record");
        w.WriteFileName("xmlfile", r.xmlFile);
        w.WriteText("station", r.station);
        w.WriteText("circuit", r.circuit);
        w.WriteText("manufacturer", r.manufacturer);
        w.WriteText("serialnumber", r.serialnumber);
        w.WriteText("testdatetime", r.date);
        w.WriteText("taps", r.taps);
        w.WriteText("worstratioerror", r.worstRatioError);
        w.WriteText("verdict", r.verdict);
        w.WriteFileName("filename", r.fileName);
        w.CloseTag("record");
    }
    w.CloseTag("jobreport");
    return out;
}

} // namespace lumo
