// lumo-cli export-xlsx: the manual workbook or the report workbook of a record file.

#include "core/HeldMessages.h"
#include "core/ProgramFolder.h"
#include "core/UserInterface.h"
#include "export/WorkbookExport.h"
#include "records/luTest.h"
#include "tools/lumo-cli/CommandSet.h"

#include <filesystem>
#include <ostream>
#include <vector>

namespace lumo::cli {
namespace {

struct ExportXlsxOptions {
    std::string file, out, installDir;
    bool report = false;
};

ExitStatus runExportXlsx(const ExportXlsxOptions& o, Io& io) {
    luTest record;
    if (!loadRecord(o.file, io, record)) return ExitStatus::BadInput;
    // Both workbooks are Office Open XML files, named ".xlsx".
    const std::string out =
        o.out.empty() ? std::filesystem::path(o.file).replace_extension(".xlsx").string() : o.out;
    if (refuseOwnInput(io, o.file, out)) return ExitStatus::BadInput;
    // The colour swatches TestColor<n>.bmp are installed beside this program.
    const std::string installDir = o.installDir.empty() ? programFolder() : o.installDir;
    // What cannot be done (a missing picture, a failed save) is told through the user
    // interface. The messages are held so that a failed save, always the last, is said once,
    // as this program says why it failed, with the reason the save gave.
    std::vector<HeldMessages::Message> messages;
    bool saved = false;
    {
        HeldMessages held(channelOf(io));
        saved = o.report ? ExportWorkbookReport(record, out, installDir, held)
                         : ExportWorkbook(record, out, held);
        messages = held.take();
    }
    const std::size_t shown = !saved && !messages.empty() ? messages.size() - 1 : messages.size();
    for (std::size_t i = 0; i < shown; ++i)
        channelOf(io).ShowCaptioned(messages[i].caption, messages[i].text);
    if (!saved) {
        if (messages.empty())
            io.err << "lumo-cli: cannot write " << out << "\n";
        else
            io.err << "lumo-cli: " << messages.back().text << "\n";
        return ExitStatus::Failed;
    }
    io.out << out << "\n";
    return ExitStatus::Done;
}

} // namespace

void addExportXlsxCommand(CommandSet& commands) {
    auto& o = commands.keep<ExportXlsxOptions>();
    CLI::App& command = commands.add("export-xlsx", "the manual (or report) workbook of a record",
                                     [&o](Io& io) { return runExportXlsx(o, io); });
    addFileArgument(command, "FILE", o.file, "the record file");
    addOutput(command, o.out, "the workbook (default: FILE with the extension .xlsx)");
    command.add_flag("--report", o.report, "the report workbook, with the colour swatches");
    command
        .add_option("--install-dir", o.installDir,
                    "where the swatches TestColor<n>.bmp are (default: this program's folder)")
        ->type_name("DIR");
}

} // namespace lumo::cli
