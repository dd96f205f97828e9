#include "export/AutoExport.h"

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

bool newer(const std::optional<long long>& a, const std::optional<long long>& b) {
    return a && b && *a > *b;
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
bool ensurePageImages(luTest& record, AutoExportResult& result) {
    const std::string base = pageImageBase(record.filePath);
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
    const bool made = ExportPageImages(record, 0);
    result.add(ExportOutput::Kind::Images, fs::path(base).parent_path().string(), made);
    if (!made) ui().ShowWarning("Unable to export images");
    return made;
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
    switch (kind) {
    case ExportOutput::Kind::Images:
        return "page images";
    case ExportOutput::Kind::Xml:
        return "XML";
    case ExportOutput::Kind::Pdf:
        return "PDF";
    case ExportOutput::Kind::Workbook:
        return "workbook";
    }
    return "";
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
    const FileStamp before = stampOf(pdfPath);
    ChildProcess generator;
    if (!generator.start({reportGeneratorPath(settings.installDir),
                          {templatePath, schemaPath, xmlPath, pdfPath},
                          std::nullopt,
                          false})) {
        ui().ShowMessage("Unable to generate report");
        return false;
    }
    // Let the window handle what is waiting while it runs, so the please-wait box keeps
    // moving and other windows repaint.
    ChildWait wait;
    wait.deadline = std::chrono::milliseconds(std::max(settings.generatorTimeoutMs, 0));
    wait.idle = [] { ui().PumpMessages(12); };
    const ChildExit& how = generator.wait(wait);
    if (how.timedOut) {
        removeLeftTemporaries(pdfPath);
        ui().ShowMessage("Error generating report, error=-1");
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
        ui().ShowMessage("Unable to generate report");
        return false;
    }
    if (how.code != 0) {
        ui().ShowMessage("Error generating report, error=" + std::to_string(how.code));
        return false;
    }
    // Its exit status alone does not make a report: a generator that ends well without
    // writing the PDF has failed.
    if (!freshPdf(pdfPath, before)) {
        ui().ShowMessage(cformat("The report generator wrote no PDF %s", pdfPath.c_str()));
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

bool ExportXmlAndPdf(luTest& record, bool pdf, const AutoExportSettings& settings,
                     AutoExportResult* result) {
    AutoExportResult local;
    AutoExportResult& out = result ? *result : local;
    const std::string xmlPath = BuildExportPath(record.filePath, ".xml", "Xml");
    const std::string pdfPath = BuildExportPath(record.filePath, ".pdf", "pdf");
    // What a run that was killed while it wrote these left behind goes now.
    removeLeftTemporaries(xmlPath, kLeftTemporaryAge);
    if (pdf) removeLeftTemporaries(pdfPath, kLeftTemporaryAge);
    std::string failure;
    const bool images = ExportPageImages(record, 0, {}, failure);
    out.add(ExportOutput::Kind::Images, fs::path(xmlPath).parent_path().string(), images);
    if (!images) {
        ui().ShowWarning(pageImagesFailureText(failure));
        return false;
    }
    // The report generator reads the XML: without it there is no PDF either.
    XmlReportOptions options{settings.installDir, 0, std::nullopt};
    if (settings.assessRecord)
        if (const auto assessment = settings.assessRecord(record))
            options.assessment = xmlReportAssessment(*assessment);
    const bool xmlWritten = WriteXmlReport(record, xmlPath, options);
    out.add(ExportOutput::Kind::Xml, xmlPath, xmlWritten);
    if (!xmlWritten) {
        ui().ShowWarning(cformat("Unable to write %s", xmlPath.c_str()));
        if (pdf) out.add(ExportOutput::Kind::Pdf, pdfPath, false);
        return false;
    }
    if (pdf && settings.queuePdf) {
        settings.queuePdf(xmlPath, pdfPath);
    } else if (pdf) {
        const bool made =
            RunReportGenerator(kReportTemplateName, kReportSchemaName, xmlPath, pdfPath, settings);
        out.add(ExportOutput::Kind::Pdf, pdfPath, made);
        if (!made) {
            ui().ShowWarning("Unable to generate report for test");
            return false;
        }
    }
    return true;
}

AutoExportResult ExportRecord(luTest& record, bool xml, bool pdf, bool spreadsheet,
                              const AutoExportSettings& settings) {
    AutoExportResult result;
    if (xml || pdf) ExportXmlAndPdf(record, pdf, settings, &result);
    if (spreadsheet && settings.writeWorkbookReport) {
        // The workbook shows the curves of the page images; images that failed in this run
        // have been reported, and the workbook is made without them.
        if (!result.find(ExportOutput::Kind::Images)) ensurePageImages(record, result);
        const std::string path = BuildExportPath(record.filePath, ".xlsx", "Excel");
        removeLeftTemporaries(path, kLeftTemporaryAge);
        result.add(ExportOutput::Kind::Workbook, path, settings.writeWorkbookReport(record, path));
    }
    return result;
}

AutoExportResult AutoExport(luTest& record, bool force, const AutoExportSettings& settings) {
    bool xml = settings.autoExportXml || settings.autoExportPdf;
    bool pdf = settings.autoExportPdf != 0;
    bool spreadsheet = settings.autoExportExcel != 0;
    if (!xml && !pdf && !spreadsheet) return {};

    const std::string xmlPath = BuildExportPath(record.filePath, ".xml", "Xml");
    const std::string pdfPath = BuildExportPath(record.filePath, ".pdf", "pdf");
    const std::string xlsxPath = BuildExportPath(record.filePath, ".xlsx", "Excel");
    const std::string templatePath = joinPath(settings.installDir, kReportTemplateName);

    const auto recordTime = fileSeconds(record.filePath);
    if (!force && recordTime) {
        const auto pdfTime = fileSeconds(pdfPath), templateTime = fileSeconds(templatePath);
        if (pdfTime && templateTime && newer(pdfTime, recordTime) && newer(pdfTime, templateTime))
            pdf = false;
        if (newer(fileSeconds(xmlPath), recordTime)) xml = false;
        if (newer(fileSeconds(xlsxPath), recordTime)) spreadsheet = false;
    }
    if (pdf) xml = true; // the PDF is made from the XML
    if (!xml && !pdf && !spreadsheet) return {};

    // A folder that takes no file (a record opened from a read-only folder) is said once, and
    // nothing is attempted.
    AutoExportResult result;
    std::vector<std::pair<ExportOutput::Kind, std::string>> wanted;
    if (xml) wanted.emplace_back(ExportOutput::Kind::Xml, xmlPath);
    if (pdf) wanted.emplace_back(ExportOutput::Kind::Pdf, pdfPath);
    if (spreadsheet) wanted.emplace_back(ExportOutput::Kind::Workbook, xlsxPath);
    for (const auto& [kind, path] : wanted) {
        const std::string folder = fs::path(path).parent_path().string();
        const auto refused = unwritableFolder(folder.empty() ? std::string(".") : folder);
        if (!refused) continue;
        result.refusal =
            cformat("The folder %s cannot be written: %s; the report files were not made",
                    refused->first.c_str(), systemErrorText(refused->second).c_str());
        ui().ShowWarning(result.refusal);
        for (const auto& [k, p] : wanted)
            result.add(k, p, false);
        return result;
    }
    ui().RunWithWaitDialog("Please Wait ...", "Performing Auto Export, please wait.",
                           [&] { result = ExportRecord(record, xml, pdf, spreadsheet, settings); });
    return result;
}

} // namespace lumo
