#pragma once
// The automatic export of many records, for the window's Export Selected and lumo-cli export:
// each record read and exported on its own (its images, XML and workbook), each with a
// channel of its own that holds what its export says, its PDF handed to one of a few running
// report generators (the batch form) as soon as its XML is written. A callback hears of each
// record and each PDF as it is done; Abort (or a stop signal) is heeded between records and
// stops the generators after the reports they are writing. Each record's result says what was
// made, what failed and what was never started, each once.
//
// A record's part (ExportBatchRecord) touches only that record, its channel and its result,
// so records can be exported on several threads at once, one record each.

#include "core/HeldMessages.h"
#include "export/AutoExport.h"
#include "export/BatchReport.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

class UserInterface;
class luTest;

struct BatchExportRequest {
    std::vector<std::string> files;
    // The outputs, the destination, the generator's folder and the writers; its channel is
    // set for each record.
    AutoExportSettings settings;
    // false: outputs newer than their record are left as they are (lumo-cli without --force).
    bool force = true;
    int generators = 1; // report generators at once
    // Records exported at once, one a thread (at most one a record). The callback, the
    // abort poll and the generators stay on the calling thread; with more than one, each record's
    // export must speak only to its own channel (holdMessages).
    int workers = 1;
    // Reads a record file; false with the message that names the file when it cannot.
    std::function<bool(const std::string& file, luTest& record, std::string& why)> load;
    // Where questions, the folder browser and the window's message pump go (the window, the
    // console). With holdMessages each record's messages are held in its result; without,
    // they go to owner as they come (a single record on a terminal).
    UserInterface* owner = nullptr;
    bool holdMessages = true;
    std::function<bool()> aborted; // polled between records and while the PDFs are made
};

struct BatchRecordResult {
    enum class State {
        NotStarted, // never begun, or its PDF was not begun when the batch was stopped
        Unreadable, // not read (loadError says why)
        UpToDate,   // every output newer than the record: nothing made
        Exported,   // every output wanted was made
        Failed,     // an output failed
    };
    State state = State::NotStarted;
    std::string loadError;
    AutoExportResult outputs;
    std::vector<std::string> images;         // the page image files, when this run made them
    std::vector<HeldMessages::Message> held; // what its export said, in order, each once
    std::string pdfFailure;                  // the generator's reason when its PDF failed
    std::optional<ReportJob> pdf;            // its PDF, still to be made by the batch
};

struct BatchExportEvent {
    enum class Stage { Record, Pdf };
    Stage stage;
    std::size_t record;      // its index in the request's files
    std::size_t done, total; // records finished (one waiting for its PDF is not)
    const BatchRecordResult& result;
};

struct BatchExportResult {
    std::vector<BatchRecordResult> records; // one a file, in the request's order
    bool aborted = false;
    bool generatorStarted = true; // false when PDFs were wanted and no generator could start
    std::size_t count(BatchRecordResult::State state) const;
};

// Runs the whole batch: the records' own parts on `workers` threads, the rest on the calling
// thread; `event` (optional, on the calling thread) hears of each record after its own part,
// in the order they finish, and again after its PDF.
BatchExportResult RunBatchExport(const BatchExportRequest& request,
                                 const std::function<void(const BatchExportEvent&)>& event = {});

// One record's own part: read, exported as the request asks with a channel of its own; its
// PDF, when wanted, is left in `pdf` for the generator's batch, and handed to `pdfReady` (on
// the same thread) as soon as its XML is written, while the rest of the record is made. Safe
// on any thread.
BatchRecordResult ExportBatchRecord(const BatchExportRequest& request, std::size_t index,
                                    const std::function<void(const ReportJob&)>& pdfReady = {});

} // namespace lumo
