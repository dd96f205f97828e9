#pragma once
// The job report: many records in one PDF for the customer. A cover (title, company,
// stations, test dates, operators, test set, and a block to sign), a summary table with one
// row a record, then each record's report in the job's compact form (its tests two to a page,
// its error tables together), numbered "Page n of N" across the whole document. Records go
// by station, then circuit, in natural order (FEEDER 2 before FEEDER 10). The report generator
// makes it from the records' report data and a job file, written into a temporary folder that is
// removed afterwards. A record that cannot be read or laid out is named and left out; the PDF is
// written whole or not at all (Abort and Ctrl+C leave no partial file).

#include "records/Accuracy.h"
#include "records/Assessment.h"
#include "records/RecordSettings.h"

#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

class luTest;

struct JobReportOptions {
    std::string title;             // UTF-8; empty: the report template's title
    std::string installDir;        // report generator, template, schema, logo and swatches
    std::time_t reportTime = 0;    // the cover's date; 0: now
    RecordSettings recordSettings; // how the records' dates, frequency and taps read
    // The record read against its CT's rating; nothing when the CT has none.
    std::function<std::optional<RatedReading>(const luTest& record)> assessRecord;
    // What the edits that made the record changed, one line an edit; unset: none.
    std::function<std::vector<std::string>(const luTest& record)> editNotesOf;
    // What the CT's history says of the record ("investigate", "watch"); empty where the
    // library does not know the CT or finds nothing. Unset: no flags.
    std::function<std::string(const luTest& record, const std::string& file)> historyFlag;
    // The record's outlying figures against its sister units, in a line; empty where none is
    // an outlier or the library does not know the CT. Unset: no flags.
    std::function<std::string(const luTest& record, const std::string& file)> sisterFlag;
};

struct JobReportProgress {
    enum class Stage { Reading, LayingOut, Writing };
    Stage stage = Stage::Reading;
    std::size_t done = 0, total = 0; // records
    std::string file;                // the record file (empty while writing)
};

struct JobReportControl {
    std::function<void(const JobReportProgress&)> progress;
    std::function<bool()> aborted; // polled; true stops the job and writes nothing
};

struct JobRecordFailure {
    std::string file, message;
};

struct JobReportResult {
    bool written = false; // the PDF is there, written by this run
    bool aborted = false;
    bool ownInput = false;    // refused: the PDF would have been written over one of the records
    std::size_t included = 0; // records in the PDF
    std::vector<JobRecordFailure> failures; // records left out, in the order given
    std::string message;                    // why no PDF was written
};

JobReportResult MakeJobReport(const std::vector<std::string>& files, const std::string& pdfPath,
                              const JobReportOptions& options, const JobReportControl& control);

} // namespace lumo
