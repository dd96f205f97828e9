// lumo-cli report FILE... -o JOB.pdf [--title TEXT] [--library URL]: the job report, many
// records in one PDF with a cover and a summary table, on a progress line; every record left
// out is named. A CT the record library knows gets its history's flag in the table.

#include "app/HistoryFlag.h"
#include "app/SisterFlag.h"
#include "app/settings/LibraryRatings.h"
#include "core/ProgramFolder.h"
#include "export/JobReport.h"
#include "library/LibraryLocation.h"
#include "library/RecordLibrary.h"
#include "tools/lumo-cli/BatchConsole.h"
#include "tools/lumo-cli/CommandSet.h"
#include "tools/lumo-cli/ExportMany.h"
#include "tools/lumo-cli/LibraryUpdate.h"

#include <filesystem>
#include <memory>
#include <ostream>

namespace lumo::cli {
namespace {

struct JobReportCliOptions {
    std::vector<std::string> files;
    std::string out, title, installDir, library;
};

// The record library for the history flags, opened; nullptr (saying why, when it is worth
// saying) when there is none to ask. The file on this PC is not made for the report.
std::unique_ptr<RecordLibrary> historyLibrary(const std::string& url, Io& io) {
    const LibraryLocationParse where = parseLibraryUrl(url);
    if (!where.location) {
        io.err << "lumo-cli: no history flags: " << where.error << "\n";
        return nullptr;
    }
    std::error_code ec;
    if (where.location->engine == LibraryEngine::SQLite &&
        !std::filesystem::exists(where.location->sqlitePath, ec))
        return nullptr;
    auto library = std::make_unique<RecordLibrary>(*where.location);
    if (!library->open()) {
        io.err << "lumo-cli: no history flags: " << library->error() << "\n";
        return nullptr;
    }
    return library;
}

ExitStatus runJobReport(const JobReportCliOptions& o, Io& io) {
    const std::vector<std::string> files = exportRecordFiles(o.files);
    if (files.empty()) {
        io.err << "lumo-cli: no record files (.tst-lumo, .test) in the folders given\n";
        return ExitStatus::BadInput;
    }
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(o.out, ec);
    const std::string out = ec ? o.out : absolute.string();

    JobReportOptions options;
    options.title = o.title;
    options.installDir = o.installDir.empty() ? programFolder() : o.installDir;
    // A CT with a rating in the record library gets its verdict in the table and its
    // assessment after its report.
    options.assessRecord = libraryAssessor(o.library);
    options.editNotesOf = libraryEditNotes(o.library);
    const std::unique_ptr<RecordLibrary> library = historyLibrary(o.library, io);
    if (library) {
        options.historyFlag = [&library](const luTest& record, const std::string& file) {
            return historyFlag(*library, record, file);
        };
        options.sisterFlag = [&library](const luTest& record, const std::string& file) {
            return sisterFlag(*library, record, file);
        };
    }
    options.recordSettings = io.recordSettings;
    InterruptGuard interrupt;
    Progress progress(io, files.size());
    JobReportControl control;
    control.aborted = [] { return InterruptGuard::interrupted(); };
    control.progress = [&](const JobReportProgress& p) {
        switch (p.stage) {
        case JobReportProgress::Stage::Reading:
            progress.show(p.done, "reading " + p.file);
            break;
        case JobReportProgress::Stage::LayingOut:
            progress.show(p.done, p.file);
            break;
        case JobReportProgress::Stage::Writing:
            progress.show(p.done, "writing " + out);
            break;
        }
    };
    const JobReportResult r = MakeJobReport(files, out, options, control);
    progress.clear();

    for (const JobRecordFailure& f : r.failures)
        io.err << "lumo-cli: " << f.file << ": " << f.message << "\n";
    if (!r.written) {
        io.err << "lumo-cli: " << r.message << "\n";
        // An output named onto an input is bad input, as for every other command.
        return r.ownInput ? ExitStatus::BadInput : ExitStatus::Failed;
    }
    io.out << out << "\n";
    io.err << "lumo-cli: " << files.size() << " records: " << r.included << " in " << out;
    if (!r.failures.empty()) io.err << ", " << r.failures.size() << " left out";
    io.err << "\n";
    return r.failures.empty() ? ExitStatus::Done : ExitStatus::Failed;
}

} // namespace

void addJobReportCommand(CommandSet& commands) {
    auto& o = commands.keep<JobReportCliOptions>();
    CLI::App& command = commands.add(
        "report", "one PDF of many records: a cover, a summary table, then every record's report",
        [&o](Io& io) { return runJobReport(o, io); });
    command.add_option("FILE", o.files, "record files, and folders searched for records")
        ->required()
        ->type_name("FILE...");
    addOutput(command, o.out, "the PDF to write")->required();
    command.add_option("--title", o.title, "the title on the cover (default: the template's)")
        ->type_name("TEXT");
    command
        .add_option(
            "--library", o.library,
            "the record library whose CT ratings, histories and sister units assess and flag the "
            "records: "
            "a PostgreSQL URL "
            "as for lumo-cli library; default: LUMO_LIBRARY, else the file on this PC")
        ->type_name("URL")
        ->envname("LUMO_LIBRARY");
    command
        .add_option("--install-dir", o.installDir,
                    "where the report generator, template, schema and swatches are (default: "
                    "this program's folder)")
        ->type_name("DIR");
}

} // namespace lumo::cli
