// lumo-cli export-xml and export: the page images, the XML report data and the automatic
// export (XML, PDF, workbook) of a record file, without a window.

#include "export/AutoExport.h"
#include "export/WorkbookExport.h"
#include "export/XmlReport.h"
#include "core/ProgramFolder.h"
#include "records/luTest.h"
#include "report/GuiApplication.h"
#include "report/PageImages.h"
#include "tools/lumo-cli/CommandSet.h"

#include <cerrno>
#include <ostream>

namespace lumo::cli {
namespace {

struct ExportXmlOptions {
    std::string file, out;
};

ExitStatus runExportXml(const ExportXmlOptions& o, Io& io) {
    luTest record;
    if (!loadRecord(o.file, io, record)) return ExitStatus::BadInput;
    ensureGuiApplication();
    if (!ExportPageImages(record, 0)) {
        io.err << "lumo-cli: Unable to export images\n";
        return ExitStatus::Failed;
    }
    const std::string out = o.out.empty() ? BuildExportPath(record.filePath, ".xml", "Xml") : o.out;
    // The report template, schema and logo sit beside this program, as installed.
    errno = 0;
    if (!WriteXmlReport(record, out, XmlReportOptions{programFolder(), 0})) {
        reportWriteFailure(io, out, errno);
        return ExitStatus::Failed;
    }
    io.out << record.imagefile << "\n";
    for (int i = 0; i < record.numtests; ++i)
        io.out << record.tests[static_cast<std::size_t>(i)].szTestImageFile << "\n";
    io.out << out << "\n";
    return ExitStatus::Done;
}

struct ExportOptions {
    std::string file, installDir;
    bool xml = false, pdf = false, xlsx = false, force = false;
};

ExitStatus runExport(const ExportOptions& o, Io& io) {
    if (!o.xml && !o.pdf && !o.xlsx) {
        io.err << "lumo-cli: export needs at least one of --xml, --pdf and --xlsx\n";
        return ExitStatus::BadInput;
    }
    luTest record;
    if (!loadRecord(o.file, io, record)) return ExitStatus::BadInput;
    ensureGuiApplication();
    AutoExportSettings settings;
    settings.autoExportXml = o.xml;
    settings.autoExportPdf = o.pdf;
    settings.autoExportExcel = o.xlsx;
    settings.installDir = o.installDir.empty() ? programFolder() : o.installDir;
    settings.writeWorkbookReport = [&settings](const luTest& r, const std::string& path) {
        return ExportWorkbookReport(r, path, settings.installDir);
    };
    // What failed was also told through the user interface, on standard error with its caption.
    const AutoExportResult result = AutoExport(record, o.force, settings);
    if (!result.attempted())
        io.err << "lumo-cli: the exports are newer than the record; --force makes them again\n";
    for (const ExportOutput& output : result.outputs) {
        if (output.written)
            io.out << output.path << "\n";
        else
            io.err << "lumo-cli: " << exportKindName(output.kind) << " failed: " << output.path
                   << "\n";
    }
    return result.ok() ? ExitStatus::Done : ExitStatus::Failed;
}

} // namespace

void addExportXmlCommand(CommandSet& commands) {
    auto& o = commands.keep<ExportXmlOptions>();
    CLI::App& command = commands.add("export-xml", "page images and XML report data of a record",
                                     [&o](Io& io) { return runExportXml(o, io); });
    addFileArgument(command, "FILE", o.file, "the record file");
    addOutput(command, o.out, "the XML file (default: Xml/NAME.xml beside the record)");
}

void addExportCommand(CommandSet& commands) {
    auto& o = commands.keep<ExportOptions>();
    CLI::App& command = commands.add(
        "export", "the automatic export of a record into Xml/, pdf/ and Excel/ beside it",
        [&o](Io& io) { return runExport(o, io); });
    addFileArgument(command, "FILE", o.file, "the record file");
    command.add_flag("--xml", o.xml, "the page images and the XML report data");
    command.add_flag("--pdf", o.pdf, "the PDF report (made from the XML by the report generator)");
    command.add_flag("--xlsx", o.xlsx, "the report workbook");
    command.add_flag("--force", o.force, "make the outputs again even when newer than the record");
    command
        .add_option("--install-dir", o.installDir,
                    "where the report generator, template, schema and swatches are (default: "
                    "this program's folder)")
        ->type_name("DIR");
}

} // namespace lumo::cli
