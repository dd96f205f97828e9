/*
 * Turns the export options into one batch request, runs it and reports the outcome. Record files
 * are gathered first, then the request is filled with settings and callbacks that load, assess and
 * write a record, and RunBatchExport drives them. While it runs, its events update a progress line
 * and send failures to standard error. The output paths are printed only after the batch has
 * returned, so standard output follows the order of the batch's records, not the order in which
 * they finished. The exit status is worked out last from the states counted.
 */
#include "tools/lumo-cli/ExportMany.h"

#include "app/settings/LibraryRatings.h"
#include "core/ProgramFolder.h"
#include "core/UserInterface.h"
#include "export/AutoExport.h"
#include "export/BatchExport.h"
#include "export/WorkbookExport.h"
#include "records/RecordFileScan.h"
#include "records/luTest.h"
#include "report/GuiApplication.h"
#include "tools/lumo-cli/BatchConsole.h"
#include "tools/lumo-cli/LibraryUpdate.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

namespace lumo::cli {

// An empty result is not reported here: the callers word the error themselves and return BadInput.
std::vector<std::string> exportRecordFiles(const std::vector<std::string>& paths) {
    return scanRecordFiles(paths).files;
}

ExitStatus runExport(const ExportOptions& o, Io& io) {
    OutputSet outputs;
    std::vector<std::string> options;
    // Rows without an option cannot be chosen on the command line, so they are neither set nor
    // named in the message below.
    for (const OutputKindRow& row : outputKinds()) {
        if (!row.option) continue;
        options.push_back(row.option);
        if (o.outputs[static_cast<std::size_t>(row.id)]) outputs.set(row.id);
    }
    if (outputs.none()) {
        io.err << "lumo-cli: export needs at least one of ";
        // Joins the names as a sentence would: three options a, b and c come out as "a, b and c",
        // a single one stands alone.
        for (std::size_t i = 0; i < options.size(); ++i)
            io.err << (i == 0 ? "" : i + 1 == options.size() ? " and " : ", ") << options[i];
        io.err << "\n";
        return ExitStatus::BadInput;
    }
    BatchExportRequest request;
    request.files = exportRecordFiles(o.files);
    if (request.files.empty()) {
        io.err << "lumo-cli: no record files (.tst-lumo, .test) in the folders given\n";
        return ExitStatus::BadInput;
    }
    ensureGuiApplication();
    const std::size_t total = request.files.size();
    const bool many = total > 1;
    AutoExportSettings& settings = request.settings;
    settings.outputs = outputs;
    settings.installDir = o.installDir.empty() ? programFolder() : o.installDir;
    // The folder is captured by value, so the callback does not depend on the settings object it
    // is stored in.
    settings.writeWorkbookReport =
        [dir = settings.installDir](const luTest& r, const std::string& path,
                                    UserInterface& channel,
                                    const std::vector<DrawnPicture>& drawn) {
            return ExportWorkbookReport(r, path, dir, channel, drawn);
        };
    // A CT with a rating in the user's library gets its assessment at the end of the report.
    settings.assessRecord = libraryAssessor(o.library);
    settings.editNotesOf = libraryEditNotes(o.library);
    request.force = o.force;
    // hardware_concurrency may return 0 when the count is unknown; the floor of 1 keeps at least
    // one generator.
    request.generators =
        o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Load errors are collected in a stream of their own and come back as text in why, so that the
    // event handler can clear the progress line before it prints them.
    request.load = [&io](const std::string& file, luTest& record, std::string& why) {
        std::ostringstream errors;
        Io loadIo{io.out, errors, io.in};
        const bool loaded = loadRecord(file, loadIo, record);
        why = errors.str();
        return loaded;
    };
    // What failed is told through this program's console. One record: on standard error as
    // it happens. Many: held, and each message named with its record, without the please-wait
    // line a record at a time; the progress line is the batch's.
    UserInterface& console = channelOf(io);
    request.owner = &console;
    request.holdMessages = many;
    // Many records are exported as many at once as there are generators: each speaks only to
    // the channel that holds its messages.
    request.workers = many ? request.generators : 1;

    // The guard has to live through the whole batch, whose aborted callback asks it for the
    // interrupt state.
    InterruptGuard interrupt;
    request.aborted = [] { return InterruptGuard::interrupted(); };
    Progress progress(io, total);
    const BatchExportResult batch = RunBatchExport(request, [&](const BatchExportEvent& e) {
        const BatchRecordResult& r = e.result;
        const std::string& file = request.files[e.record];
        // A PDF event carries only the generator's outcome, so it returns before the checks on the
        // record's own state. Each message is preceded by clear(), else it would be written onto
        // the progress line.
        if (e.stage == BatchExportEvent::Stage::Pdf) {
            if (!r.pdfFailure.empty()) {
                progress.clear();
                io.err << "lumo-cli: " << r.pdfFailure << "\n";
            }
            progress.show(e.done, file);
            return;
        }
        if (r.state == BatchRecordResult::State::Unreadable) {
            progress.clear();
            io.err << r.loadError;
        }
        if (!r.held.empty()) {
            progress.clear();
            for (const HeldMessages::Message& m : r.held)
                io.err << "lumo-cli: " << file << ": " << m.text << "\n";
        }
        if (r.state == BatchRecordResult::State::UpToDate && !many)
            io.err << "lumo-cli: the exports are newer than the record; --force makes them again\n";
        progress.show(e.done, file);
    });
    if (!batch.generatorStarted) console.ShowMessage("Unable to generate report");
    progress.clear();

    // Each record's outputs in the order of the single export: images, XML, PDF, workbook.
    using State = BatchRecordResult::State;
    for (const BatchRecordResult& r : batch.records) {
        if (r.state == State::Unreadable || r.state == State::UpToDate) continue;
        // The batch result is const, so a copy is sorted. The sort is stable: outputs of the same
        // kind keep their order.
        AutoExportResult listed = r.outputs;
        std::stable_sort(
            listed.outputs.begin(), listed.outputs.end(),
            [](const ExportOutput& a, const ExportOutput& b) { return a.kind < b.kind; });
        for (const ExportOutput& output : listed.outputs) {
            if (output.written && output.kind == OutputKind::Images)
                for (const std::string& image : r.images)
                    io.out << image << "\n";
            else if (output.written)
                io.out << output.path << "\n";
            else
                io.err << "lumo-cli: " << exportKindName(output.kind) << " failed: " << output.path
                       << "\n";
        }
    }
    // Unreadable records count as failed, so the numbers in the summary cover them: 5 records may
    // read 3 exported, 1 up to date, 1 failed.
    const std::size_t exported = batch.count(State::Exported),
                      failed = batch.count(State::Failed) + batch.count(State::Unreadable),
                      fresh = batch.count(State::UpToDate),
                      notStarted = batch.count(State::NotStarted);
    if (many || batch.aborted) {
        io.err << "lumo-cli: " << total << " records: " << exported << " exported";
        if (fresh) io.err << ", " << fresh << " up to date (--force makes them again)";
        io.err << ", " << failed << " failed";
        if (batch.aborted) io.err << "; interrupted, " << notStarted << " not started";
        io.err << "\n";
    }
    // An interruption decides first, whatever was exported before it. A single unreadable record
    // is then bad input, while among many it is only one of the failures; records[0] can be read
    // because an empty file list returned earlier.
    if (batch.aborted) return ExitStatus::Failed;
    if (!many && batch.records[0].state == State::Unreadable) return ExitStatus::BadInput;
    return failed ? ExitStatus::Failed : ExitStatus::Done;
}

} // namespace lumo::cli
