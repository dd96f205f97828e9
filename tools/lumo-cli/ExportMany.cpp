#include "tools/lumo-cli/ExportMany.h"

#include "app/settings/RatingLibrary.h"
#include "core/HeldMessages.h"
#include "core/ProgramFolder.h"
#include "core/UserInterface.h"
#include "export/AutoExport.h"
#include "export/BatchReport.h"
#include "export/WorkbookExport.h"
#include "records/RecordFileScan.h"
#include "records/luTest.h"
#include "report/GuiApplication.h"
#include "tools/lumo-cli/BatchConsole.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

namespace lumo::cli {
namespace {

namespace fs = std::filesystem;

struct RecordExport {
    std::string file;
    bool loaded = false, attempted = false;
    bool pdfNotStarted = false; // interrupted before its PDF was begun
    AutoExportResult result;
    std::vector<std::string> images; // the page image files, when this run made them
};

} // namespace

std::vector<std::string> exportRecordFiles(const std::vector<std::string>& paths) {
    return scanRecordFiles(paths).files;
}

ExitStatus runExport(const ExportOptions& o, Io& io) {
    OutputSet outputs;
    std::vector<std::string> options;
    for (const OutputKindRow& row : outputKinds()) {
        if (!row.option) continue;
        options.push_back(row.option);
        if (o.outputs[static_cast<std::size_t>(row.id)]) outputs.set(row.id);
    }
    if (outputs.none()) {
        io.err << "lumo-cli: export needs at least one of ";
        for (std::size_t i = 0; i < options.size(); ++i)
            io.err << (i == 0 ? "" : i + 1 == options.size() ? " and " : ", ") << options[i];
        io.err << "\n";
        return ExitStatus::BadInput;
    }
    const std::vector<std::string> files = exportRecordFiles(o.files);
    if (files.empty()) {
        io.err << "lumo-cli: no record files (.tst-lumo, .test) in the folders given\n";
        return ExitStatus::BadInput;
    }
    ensureGuiApplication();
    const bool many = files.size() > 1;
    AutoExportSettings settings;
    settings.outputs = outputs;
    settings.installDir = o.installDir.empty() ? programFolder() : o.installDir;
    settings.writeWorkbookReport = [&settings](const luTest& r, const std::string& path) {
        return ExportWorkbookReport(r, path, settings.installDir);
    };
    // A CT with a rating in the user's library gets its assessment at the end of the report.
    settings.assessRecord = assessFromLibrary;
    std::vector<ReportJob> jobs;
    std::vector<std::size_t> jobRecord; // the record of each PDF job
    std::size_t current = 0;
    settings.queuePdf = [&](const std::string& xml, const std::string& pdf) {
        jobs.push_back({xml, pdf});
        jobRecord.push_back(current);
    };

    InterruptGuard interrupt;
    Progress progress(io, files.size());
    std::vector<RecordExport> records(files.size());
    std::size_t done = 0;
    for (current = 0; current < files.size() && !InterruptGuard::interrupted(); ++current) {
        RecordExport& r = records[current];
        r.file = files[current];
        luTest record;
        std::ostringstream loadErrors;
        Io loadIo{io.out, many ? loadErrors : io.err, io.in};
        r.loaded = loadRecord(r.file, loadIo, record);
        if (!r.loaded) {
            progress.clear();
            io.err << loadErrors.str();
            progress.show(++done, r.file);
            continue;
        }
        // The record's path made absolute, as the window's records have it: the XML names the
        // page images by it, and the report generator reads them from wherever it is started.
        std::error_code ec;
        if (const auto absolute = fs::absolute(record.filePath, ec); !ec)
            record.filePath = absolute.string();
        // What failed is told through the user interface. One record: on standard error as
        // it happens. Many: held, and each message named with its record, without the
        // please-wait line a record at a time; the progress line is the batch's.
        std::optional<HeldMessages> held;
        if (many) held.emplace();
        r.result = AutoExport(record, o.force, settings);
        r.attempted = r.result.attempted();
        // The images' output names their folder; the listing names the files.
        if (const ExportOutput* images = r.result.find(ExportOutput::Kind::Images);
            images && images->written) {
            r.images.push_back(record.imagefile);
            for (int k = 0; k < std::clamp(record.numtests, 0, kMaxTests); ++k)
                r.images.push_back(record.tests[static_cast<std::size_t>(k)].szTestImageFile);
        }
        if (held && !held->messages().empty()) {
            const std::vector<HeldMessages::Message> messages = held->take();
            held.reset();
            progress.clear();
            for (const HeldMessages::Message& m : messages)
                io.err << "lumo-cli: " << r.file << ": " << m.text << "\n";
        }
        if (!r.attempted && !many)
            io.err << "lumo-cli: the exports are newer than the record; --force makes them again\n";
        // A record waiting for its PDF counts as done when the PDF is.
        if (jobRecord.empty() || jobRecord.back() != current) ++done;
        progress.show(done, r.file);
    }
    const std::size_t visited = current;

    if (!jobs.empty()) {
        BatchReportControl control;
        control.processes =
            o.jobs > 0 ? o.jobs
                       : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        control.aborted = [] { return InterruptGuard::interrupted(); };
        control.finished = [&](std::size_t job, const ReportJobResult& result) {
            RecordExport& r = records[jobRecord[job]];
            if (result.notStarted) {
                r.pdfNotStarted = true;
                return;
            }
            r.result.add(ExportOutput::Kind::Pdf, jobs[job].pdfPath, result.made);
            if (!result.made && !result.message.empty()) {
                progress.clear();
                io.err << "lumo-cli: " << result.message << "\n";
            }
            progress.show(++done, r.file);
        };
        bool started = true;
        RunReportGeneratorBatch(settings.installDir, jobs, control, &started);
        if (!started) ui().ShowMessage("Unable to generate report");
    }
    progress.clear();

    // Each record's outputs in the order of the single export: images, XML, PDF, workbook.
    std::size_t exported = 0, failed = 0, fresh = 0, skipped = files.size() - visited;
    for (std::size_t i = 0; i < visited; ++i) {
        RecordExport& r = records[i];
        if (!r.loaded) {
            ++failed;
            continue;
        }
        if (!r.attempted) {
            ++fresh;
            continue;
        }
        std::stable_sort(
            r.result.outputs.begin(), r.result.outputs.end(),
            [](const ExportOutput& a, const ExportOutput& b) { return a.kind < b.kind; });
        for (const ExportOutput& output : r.result.outputs) {
            if (output.written && output.kind == ExportOutput::Kind::Images)
                for (const std::string& image : r.images)
                    io.out << image << "\n";
            else if (output.written)
                io.out << output.path << "\n";
            else
                io.err << "lumo-cli: " << exportKindName(output.kind) << " failed: " << output.path
                       << "\n";
        }
        // Interrupted before its PDF was begun: what it made is listed, and the record counts
        // once, as not started, unless something of it failed.
        if (r.pdfNotStarted && r.result.ok())
            ++skipped;
        else
            ++(r.result.ok() ? exported : failed);
    }
    if (many || InterruptGuard::interrupted()) {
        io.err << "lumo-cli: " << files.size() << " records: " << exported << " exported";
        if (fresh) io.err << ", " << fresh << " up to date (--force makes them again)";
        io.err << ", " << failed << " failed";
        if (InterruptGuard::interrupted()) io.err << "; interrupted, " << skipped << " not started";
        io.err << "\n";
    }
    if (InterruptGuard::interrupted()) return ExitStatus::Failed;
    if (!many && !records[0].loaded) return ExitStatus::BadInput;
    return failed ? ExitStatus::Failed : ExitStatus::Done;
}

} // namespace lumo::cli
