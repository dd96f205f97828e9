#pragma once
// The job file: what a job report holds besides the records' own report data. The cover's
// texts, and one row a record for the summary table with the report data file that gives the
// record's pages. Texts arrive formatted, as in the report data.
//
//   <jobreport>
//     <title/> <reportdatetime/> <company/> <stations/> <operators/> <testdates/>
//     <testset/> <reportlogo/>
//     <record> <xmlfile/> <station/> <circuit/> <manufacturer/> <serialnumber/>
//              <testdatetime/> <taps/> <worstratioerror/> <fulltapknee/> <verdict/>
//              <verdictreason/> <historyflag/> <sisterflag/> <sisterreason/> <filename/>
//     </record> ...
//   </jobreport>

#include <string>
#include <string_view>
#include <vector>

namespace lumo::reportgen {

struct JobRow {
    std::string xmlFile, station, circuit, manufacturer, serialnumber, testdatetime, taps,
        worstRatioError, fullTapKnee, verdict, verdictReason, historyFlag;
    std::string fileName; // the record file's name, shown under its row
    // "outlier" against the CT's sister units, and the figures that are, in a line.
    std::string sisterFlag, sisterReason;
};

struct JobData {
    std::string title, reportdatetime, company, stations, operators, testdates, testset, reportlogo;
    std::vector<JobRow> rows;
};

// False with a message (naming the line where libxml2 gives one) for a file that cannot be
// read, is not a job file, or has a record without its report data file.
bool loadJob(const std::string& path, JobData& out, std::string& message);
// The same for the job file's bytes; messages name it by `name`.
bool parseJob(std::string_view xml, const std::string& name, JobData& out, std::string& message);

} // namespace lumo::reportgen
