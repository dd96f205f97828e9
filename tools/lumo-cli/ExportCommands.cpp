// lumo-cli export-xml and export: the page images, the XML report data and the automatic
// export (XML, PDF, workbook) of record files, without a window.

#include "app/settings/LibraryRatings.h"
#include "core/ProgramFolder.h"
#include "export/AutoExport.h"
#include "export/WorkbookExport.h"
#include "export/XmlReport.h"
#include "records/luTest.h"
#include "report/GuiApplication.h"
#include "report/PageImages.h"
#include "tools/lumo-cli/CommandSet.h"
#include "tools/lumo-cli/ExportMany.h"
#include "tools/lumo-cli/LibraryUpdate.h"

#include <cerrno>
#include <filesystem>
#include <ostream>

namespace lumo::cli {
namespace {

struct ExportXmlOptions {
    std::string file, out;
    std::string library;
};

// The record's path made absolute, as the window's records have it: the XML names the page
// images by it, and the report generator reads them from wherever it is started.
bool loadRecordAbsolute(const std::string& file, Io& io, luTest& record) {
    if (!loadRecord(file, io, record)) return false;
    std::error_code ec;
    // The error_code overload reports a failure instead of throwing. The record then keeps the
    // path it was loaded with, and the load still counts as good.
    const auto absolute = std::filesystem::absolute(record.filePath, ec);
    if (!ec) record.filePath = absolute.string();
    return true;
}

// A bad record or a refused output path ends with BadInput before this routine writes anything; a
// failure while writing the images or the XML ends with Failed.
ExitStatus runExportXml(const ExportXmlOptions& o, Io& io) {
    luTest record;
    if (!loadRecordAbsolute(o.file, io, record)) return ExitStatus::BadInput;
    // The default comes from the absolute path, so the record has to be loaded first.
    const std::string out = o.out.empty() ? BuildExportPath(record.filePath, ".xml", "Xml") : o.out;
    if (refuseOwnInput(io, o.file, out)) return ExitStatus::BadInput;
    ensureGuiApplication();
    std::string failure;
    // The images come before the XML that names them, so a failure here leaves the XML unwritten.
    if (!ExportPageImages(record, 0, {}, failure)) {
        io.err << "lumo-cli: " << pageImagesFailureText(failure) << "\n";
        return ExitStatus::Failed;
    }
    // The report template, schema and logo sit beside this program, as installed.
    errno = 0;
    XmlReportOptions options{programFolder(), 0, std::nullopt};
    // Without a reading, assessment and accuracy keep their defaults and the report is still
    // written.
    if (const auto reading = libraryAssessor(o.library)(record)) {
        options.assessment = xmlReportAssessment(reading->assessment);
        options.accuracy = xmlReportAccuracy(reading->accuracy);
    }
    options.editNotes = libraryEditNotes(o.library)(record);
    if (!WriteXmlReport(record, out, options)) {
        reportWriteFailure(io, out, errno);
        return ExitStatus::Failed;
    }
    // The paths go out only once the XML is written: the record's image, one line per test, then
    // the XML. A record with 3 tests prints 5 lines.
    io.out << record.imagefile << "\n";
    for (int i = 0; i < record.numtests; ++i)
        io.out << record.tests[static_cast<std::size_t>(i)].szTestImageFile << "\n";
    io.out << out << "\n";
    return ExitStatus::Done;
}

} // namespace

void addExportXmlCommand(CommandSet& commands) {
    // The routine runs after this function has returned, so the options live in the command table;
    // a local here would leave its reference dangling.
    auto& o = commands.keep<ExportXmlOptions>();
    CLI::App& command = commands.add("export-xml", "page images and XML report data of a record",
                                     [&o](Io& io) { return runExportXml(o, io); });
    addFileArgument(command, "FILE", o.file, "the record file");
    addOutput(command, o.out, "the XML file (default: Xml/NAME.xml beside the record)");
    addLibraryOption(command, o.library, "the record library whose CT ratings assess the record");
}

void addExportCommand(CommandSet& commands) {
    auto& o = commands.keep<ExportOptions>();
    CLI::App& command = commands.add(
        "export", "the automatic export of records into Xml/, pdf/ and Excel/ beside each",
        [&o](Io& io) { return runExport(o, io); });
    command.add_option("FILE", o.files, "record files, and folders searched for records")
        ->required()
        ->type_name("FILE...");
    // The flags come from the output kinds: a row without an option name gets no flag, and a row's
    // id picks its element of outputs, so ids must stay within its bounds.
    for (const OutputKindRow& row : outputKinds())
        if (row.option)
            command.add_flag(row.option, o.outputs[static_cast<std::size_t>(row.id)],
                             row.optionHelp);
    command.add_flag("--force", o.force, "make the outputs again even when newer than the record");
    addLibraryOption(command, o.library, "the record library whose CT ratings assess the records");
    command
        .add_option("--install-dir", o.installDir,
                    "where the report generator, template, schema and swatches are (default: "
                    "this program's folder)")
        ->type_name("DIR");
    // A value outside 1 to 256, such as 0, is a parse error, so runExport never sees it.
    command
        .add_option("--jobs", o.jobs,
                    "records exported and report generators at once (default: one for each "
                    "processor core)")
        ->type_name("N")
        ->check(CLI::Range(1, 256));
}

} // namespace lumo::cli
