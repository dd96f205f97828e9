#include "export/AutoExport.h"

#include "export/XmlReport.h"
#include "records/CFormat.h"
#include "records/PathJoin.h"
#include "records/UserInterface.h"
#include "records/luTest.h"
#include "report/PageImages.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>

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

std::string reportGeneratorPath(const std::string& installDir) {
    return joinPath(installDir, "clReportExport");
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
    QProcess process;
    process.setProgram(QString::fromStdString(reportGeneratorPath(settings.installDir)));
    process.setArguments({QString::fromStdString(templatePath), QString::fromStdString(schemaPath),
                          QString::fromStdString(xmlPath), QString::fromStdString(pdfPath)});
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(10000)) {
        ui().ShowMessage("Unable to generate report");
        return false;
    }
    // Wait in short steps and let the window handle what is waiting, so the please-wait box
    // keeps moving and other windows repaint.
    const auto started = std::chrono::steady_clock::now();
    while (!process.waitForFinished(75)) {
        if (process.state() == QProcess::NotRunning) break;
        ui().PumpMessages(12);
        if (settings.generatorTimeoutMs > 0 &&
            std::chrono::steady_clock::now() - started >
                std::chrono::milliseconds(settings.generatorTimeoutMs)) {
            process.kill();
            process.waitForFinished(2000);
            ui().ShowMessage("Error generating report, error=-1");
            return false;
        }
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        // A crashed generator has no exit code to show.
        return false;
    }
    const int code = process.exitCode();
    if (code != 0) {
        ui().ShowMessage("Error generating report, error=" + std::to_string(code));
        return false;
    }
    return true;
}

bool ExportXmlAndPdf(luTest& record, bool pdf, const AutoExportSettings& settings,
                     AutoExportResult* result) {
    AutoExportResult local;
    AutoExportResult& out = result ? *result : local;
    const std::string xmlPath = BuildExportPath(record.filePath, ".xml", "Xml");
    const std::string pdfPath = BuildExportPath(record.filePath, ".pdf", "pdf");
    const bool images = ExportPageImages(record, 0);
    out.add(ExportOutput::Kind::Images, fs::path(xmlPath).parent_path().string(), images);
    if (!images) {
        ui().ShowWarning("Unable to export images");
        return false;
    }
    // The report generator reads the XML: without it there is no PDF either.
    const bool xmlWritten =
        WriteXmlReport(record, xmlPath, XmlReportOptions{settings.installDir, 0});
    out.add(ExportOutput::Kind::Xml, xmlPath, xmlWritten);
    if (!xmlWritten) {
        ui().ShowWarning(cformat("Unable to write %s", xmlPath.c_str()));
        if (pdf) out.add(ExportOutput::Kind::Pdf, pdfPath, false);
        return false;
    }
    if (pdf) {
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
        const std::string path = BuildExportPath(record.filePath, ".xlsx", "Excel");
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
    AutoExportResult result;
    ui().RunWithWaitDialog("Please Wait ...", "Performing Auto Export, please wait.",
                           [&] { result = ExportRecord(record, xml, pdf, spreadsheet, settings); });
    return result;
}

} // namespace lumo
