#include "export/AutoExport.h"

#include "report/AccuracyPage.h"
#include "report/AssessmentPage.h"

#include "core/AtomicFile.h"
#include "core/CFormat.h"
#include "core/PathJoin.h"
#include "core/UserInterface.h"
#include "export/ChildProcess.h"
#include "export/FreshPdf.h"
#include "export/XmlReport.h"
#include "records/luTest.h"
#include "report/PageImages.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Last-write time at one-second resolution; nullopt when the file does not exist.
std::optional<long long> fileSeconds(const std::string& path) {
    std::error_code ec;
    const auto t = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// A folder the export would write into and cannot: it (or, when it still has to be made, the
// folder that holds it) takes no new file. The folder and the system's reason; nothing when
// it can be written, or when it is something else than a folder (the write that follows
// fails and says so).
std::optional<std::pair<std::string, int>> unwritableFolder(const std::string& folder) {
    std::error_code ec;
    std::string probeIn = folder;
    if (!fs::exists(fs::symlink_status(folder, ec))) {
        const fs::path parent = fs::path(folder).parent_path();
        probeIn = parent.empty() ? std::string(".") : parent.string();
    } else if (!fs::is_directory(folder, ec)) {
        return std::nullopt;
    }
    // Permissions alone do not tell (a read-only file system, an immutable folder, an
    // administrator): try to make a file there.
    std::string probe = joinPath(probeIn, ".lumo-write-XXXXXX");
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return std::pair{probeIn, errno};
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
}

// The page images the report workbook places, when this run has not made them: those on disk
// when every one is there and not older than the record, else new ones. False when they are
// needed and cannot be written (the warning has been shown).
bool ensurePageImages(OutputRun& run) {
    luTest& record = run.record;
    const std::string base = pageImageBase(run.stem);
    if (base.empty()) return false;
    const auto recordTime = fileSeconds(record.filePath);
    const int n = std::clamp(record.numtests, 0, kMaxTests);
    bool fresh = recordTime.has_value();
    for (int k = 0; k <= n && fresh; ++k) {
        const auto t =
            fileSeconds(k == 0 ? base + " - Test Summary.bmp" : base + cformat(" - Test%d.bmp", k));
        fresh = t && *t >= *recordTime;
    }
    if (fresh) {
        record.imagefile = base + " - Test Summary.bmp";
        for (int k = 1; k <= n; ++k)
            record.tests[static_cast<std::size_t>(k - 1)].szTestImageFile =
                base + cformat(" - Test%d.bmp", k);
        return true;
    }
    std::string failure;
    const bool made = ExportPageImagesTo(record, base, 0, {}, failure, &run.drawn);
    run.result.add(ExportOutput::Kind::Images, fs::path(base).parent_path().string(), made);
    if (!made) exportChannel(run.settings).ShowWarning("Unable to export images");
    return made;
}

void writePageImages(OutputRun& run) {
    const std::string base = pageImageBase(run.stem);
    std::string failure;
    const bool made =
        !base.empty() && ExportPageImagesTo(run.record, base, 0, {}, failure, &run.drawn);
    if (base.empty()) failure = "the record has no file name";
    run.result.add(OutputKind::Images, fs::path(base).parent_path().string(), made);
    if (!made) exportChannel(run.settings).ShowWarning(pageImagesFailureText(failure));
}

// The report generator reads the XML, which names the page images: without them there is no
// XML either.
void writeXml(OutputRun& run) {
    if (const ExportOutput* images = run.result.find(OutputKind::Images);
        images && !images->written)
        return;
    const std::string xmlPath = run.path(OutputKind::Xml);
    // What a run that was killed while it wrote left behind goes now.
    removeLeftTemporaries(xmlPath, kLeftTemporaryAge);
    XmlReportOptions options{run.settings.installDir, 0, std::nullopt};
    if (run.settings.assessRecord)
        if (const auto reading = run.settings.assessRecord(run.record)) {
            options.assessment = xmlReportAssessment(reading->assessment);
            options.accuracy = xmlReportAccuracy(reading->accuracy);
        }
    if (run.settings.editNotesOf) options.editNotes = run.settings.editNotesOf(run.record);
    const bool written = WriteXmlReport(run.record, xmlPath, options);
    run.result.add(OutputKind::Xml, xmlPath, written);
    if (!written)
        exportChannel(run.settings).ShowWarning(cformat("Unable to write %s", xmlPath.c_str()));
}

// Made from the XML: with no XML attempted nothing is said, with one that failed the PDF is
// not made either.
void writePdf(OutputRun& run) {
    const ExportOutput* xml = run.result.find(OutputKind::Xml);
    if (!xml) return;
    const std::string pdfPath = run.path(OutputKind::Pdf);
    if (!xml->written) {
        run.result.add(OutputKind::Pdf, pdfPath, false);
        return;
    }
    removeLeftTemporaries(pdfPath, kLeftTemporaryAge);
    if (run.settings.queuePdf) {
        run.settings.queuePdf(xml->path, pdfPath);
        return;
    }
    const bool made = RunReportGenerator(kReportTemplateName, kReportSchemaName, xml->path, pdfPath,
                                         run.settings);
    run.result.add(OutputKind::Pdf, pdfPath, made);
    if (!made) exportChannel(run.settings).ShowWarning("Unable to generate report for test");
}

// The workbook shows the curves of the page images; images that failed in this run have been
// reported, and the workbook is made without them.
void writeWorkbook(OutputRun& run) {
    if (!run.settings.writeWorkbookReport) return;
    if (!run.result.find(OutputKind::Images)) ensurePageImages(run);
    const std::string path = run.path(OutputKind::Workbook);
    removeLeftTemporaries(path, kLeftTemporaryAge);
    run.result.add(
        OutputKind::Workbook, path,
        run.settings.writeWorkbookReport(run.record, path, exportChannel(run.settings), run.drawn));
}

// By output id, as the table lists them.
constexpr OutputWriter kWriters[kOutputKinds] = {writePageImages, writeXml, writePdf,
                                                 writeWorkbook};

std::string exportStem(const luTest& record, const AutoExportSettings& settings) {
    if (settings.destination.empty()) return record.filePath;
    return joinPath(settings.destination, fs::path(record.filePath).filename().string());
}

} // namespace

bool AutoExportResult::ok() const {
    for (const ExportOutput& o : outputs)
        if (!o.written) return false;
    return true;
}

const ExportOutput* AutoExportResult::find(ExportOutput::Kind kind) const {
    for (const ExportOutput& o : outputs)
        if (o.kind == kind) return &o;
    return nullptr;
}

void AutoExportResult::add(ExportOutput::Kind kind, std::string path, bool written) {
    outputs.push_back({kind, std::move(path), written});
}

const char* exportKindName(ExportOutput::Kind kind) {
    return outputKind(kind).name;
}

void MakeDirectories(const std::string& path) {
    std::error_code ec;
    if (!path.empty()) fs::create_directories(path, ec);
}

std::string BuildExportPath(const std::string& recordPath, const std::string& extension,
                            const std::string& subFolder) {
    const auto slash = recordPath.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : recordPath.substr(0, slash);
    std::string name = slash == std::string::npos ? recordPath : recordPath.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    name += extension;
    // A record path without a folder exports beside the record, in its sub-folder.
    const std::string dir = joinPath(folder, subFolder);
    MakeDirectories(dir);
    return joinPath(dir, name);
}

bool RunReportGenerator(const std::string& templateName, const std::string& schemaName,
                        const std::string& xmlPath, const std::string& pdfPath,
                        const AutoExportSettings& settings) {
    const std::string templatePath = joinPath(settings.installDir, templateName);
    const std::string schemaPath = joinPath(settings.installDir, schemaName);
    UserInterface& channel = exportChannel(settings);
    const FileStamp before = stampOf(pdfPath);
    ChildProcess generator;
    if (!generator.start({reportGeneratorPath(settings.installDir),
                          {templatePath, schemaPath, xmlPath, pdfPath},
                          std::nullopt,
                          false})) {
        channel.ShowMessage("Unable to generate report");
        return false;
    }
    // Let the window handle what is waiting while it runs, so the please-wait box keeps
    // moving and other windows repaint.
    ChildWait wait;
    wait.deadline = std::chrono::milliseconds(std::max(settings.generatorTimeoutMs, 0));
    wait.idle = [&channel] { channel.PumpMessages(12); };
    const ChildExit& how = generator.wait(wait);
    if (how.timedOut) {
        removeLeftTemporaries(pdfPath);
        channel.ShowMessage("Error generating report, error=-1");
        return false;
    }
    switch (how.kind) {
    case ChildExit::Kind::Exited:
        break;
    case ChildExit::Kind::Signalled:
        // A crashed generator has no exit code to show; what it was writing is no report.
        removeLeftTemporaries(pdfPath);
        return false;
    case ChildExit::Kind::NotStarted:
    case ChildExit::Kind::Lost:
        channel.ShowMessage("Unable to generate report");
        return false;
    }
    if (how.code != 0) {
        channel.ShowMessage("Error generating report, error=" + std::to_string(how.code));
        return false;
    }
    // Its exit status alone does not make a report: a generator that ends well without
    // writing the PDF has failed.
    if (!freshPdf(pdfPath, before)) {
        channel.ShowMessage(cformat("The report generator wrote no PDF %s", pdfPath.c_str()));
        return false;
    }
    return true;
}

XmlReportAssessment xmlReportAssessment(const Assessment& assessment) {
    XmlReportAssessment out;
    out.verdict = formatVerdictLine(assessment);
    for (const AssessmentPageLine& line : assessmentPageLines(assessment))
        out.lines.emplace_back(line.text, line.fail);
    return out;
}

XmlReportAccuracy xmlReportAccuracy(const AccuracyReport& accuracy) {
    XmlReportAccuracy out;
    for (const AccuracyPageLine& line : accuracyPageLines(accuracy)) {
        XmlReportAccuracyLine l;
        switch (line.kind) {
        case AccuracyPageLine::Kind::Text:
            l.kind = XmlReportAccuracyLine::Kind::Text;
            l.text = line.text;
            break;
        case AccuracyPageLine::Kind::Headings:
        case AccuracyPageLine::Kind::Row:
            l.kind = line.kind == AccuracyPageLine::Kind::Row
                         ? XmlReportAccuracyLine::Kind::Row
                         : XmlReportAccuracyLine::Kind::Headings;
            l.cells.assign(line.cells.begin(), line.cells.end());
            l.result = checkResultText(line.result);
            break;
        }
        out.lines.push_back(std::move(l));
    }
    return out;
}

UserInterface& exportChannel(const AutoExportSettings& settings) {
    return settings.channel ? *settings.channel : consoleUserInterface();
}

OutputWriter outputWriter(OutputKind kind) {
    return kWriters[static_cast<std::size_t>(kind)];
}

std::string OutputRun::path(OutputKind kind) const {
    const OutputKindRow& row = outputKind(kind);
    return BuildExportPath(stem, row.extension, row.subFolder);
}

AutoExportResult ExportRecord(luTest& record, OutputSet outputs,
                              const AutoExportSettings& settings) {
    AutoExportResult result;
    OutputRun run{record, settings, result, exportStem(record, settings)};
    outputs = withWhatTheyNeed(outputs);
    for (const OutputKindRow& row : outputKinds())
        if (outputs.has(row.id)) outputWriter(row.id)(run);
    return result;
}

AutoExportResult AutoExport(luTest& record, bool force, const AutoExportSettings& settings) {
    OutputSet wanted;
    for (const OutputKindRow& row : outputKinds())
        if (row.settingKey && settings.outputs.has(row.id)) wanted.set(row.id);
    if (wanted.none()) return {};

    // Every output's file (and sub-folder, created here) and the template the PDF shows.
    const std::string stem = exportStem(record, settings);
    std::string paths[kOutputKinds];
    for (const OutputKindRow& row : outputKinds())
        if (row.settingKey)
            paths[static_cast<std::size_t>(row.id)] =
                BuildExportPath(stem, row.extension, row.subFolder);
    const auto recordTime = fileSeconds(record.filePath);
    if (!force && recordTime) {
        FreshnessCheck times;
        times.record = recordTime;
        times.reportTemplate = fileSeconds(joinPath(settings.installDir, kReportTemplateName));
        for (const OutputKindRow& row : outputKinds()) {
            if (!wanted.has(row.id) || !row.fresh) continue;
            times.output = fileSeconds(paths[static_cast<std::size_t>(row.id)]);
            if (row.fresh(times)) wanted.set(row.id, false);
        }
    }
    wanted = withWhatTheyNeed(wanted);
    bool any = false;
    for (const OutputKindRow& row : outputKinds())
        any = any || (row.settingKey && wanted.has(row.id));
    if (!any) return {};

    // A folder that takes no file (a record opened from a read-only folder) is said once, and
    // nothing is attempted.
    AutoExportResult result;
    for (const OutputKindRow& row : outputKinds()) {
        if (!row.settingKey || !wanted.has(row.id)) continue;
        const std::string folder =
            fs::path(paths[static_cast<std::size_t>(row.id)]).parent_path().string();
        const auto refused = unwritableFolder(folder.empty() ? std::string(".") : folder);
        if (!refused) continue;
        result.refusal =
            cformat("The folder %s cannot be written: %s; the report files were not made",
                    refused->first.c_str(), systemErrorText(refused->second).c_str());
        exportChannel(settings).ShowWarning(result.refusal);
        for (const OutputKindRow& r : outputKinds())
            if (r.settingKey && wanted.has(r.id))
                result.add(r.id, paths[static_cast<std::size_t>(r.id)], false);
        return result;
    }
    exportChannel(settings).RunWithWaitDialog(
        "Please Wait ...", "Performing Auto Export, please wait.",
        [&] { result = ExportRecord(record, wanted, settings); });
    return result;
}

} // namespace lumo
