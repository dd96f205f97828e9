// lumo-cli export-xlsx: the manual workbook or the report workbook of a record file; and the
// report workbook writer the automatic export (lumo-cli export --xlsx) calls.

#include "export/WorkbookExport.h"
#include "records/luTest.h"
#include "tools/lumo-cli/Cli.h"

#include <filesystem>
#include <ostream>

namespace lumo::cli {
namespace {

// The colour swatches TestColor<n>.bmp are installed beside this program.
std::string programFolder() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

#ifdef LUMO_HAVE_AUTO_EXPORT
// Hands the report workbook to the automatic export as soon as this file is linked in.
const bool kWriterInstalled = [] {
    workbookReportWriter() = [](const luTest& record, const std::string& path) {
        return ExportWorkbookReport(record, path, programFolder());
    };
    return true;
}();
#endif

} // namespace

int runExportXlsx(const Args& args, Io& io) {
    const char* usage =
        "usage: lumo-cli export-xlsx FILE [-o OUT] [--report] [--install-dir DIR]\n";
    std::string file, out, installDir;
    bool report = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if ((a == "-o" || a == "--output") && i + 1 < args.size())
            out = args[++i];
        else if (a == "--install-dir" && i + 1 < args.size())
            installDir = args[++i];
        else if (a == "--report")
            report = true;
        else if (file.empty() && !a.empty() && a[0] != '-')
            file = a;
        else {
            io.err << usage;
            return kExitUsage;
        }
    }
    if (file.empty()) {
        io.err << usage;
        return kExitUsage;
    }
    luTest record;
    if (!loadRecord(file, io, record)) return kExitBadInput;
    // The export command names the manual workbook ".xls"; the automatic export ".xlsx".
    if (out.empty())
        out = std::filesystem::path(file).replace_extension(report ? ".xlsx" : ".xls").string();
    if (std::filesystem::path(out).lexically_normal() ==
        std::filesystem::path(file).lexically_normal()) {
        io.err << "lumo-cli: the export would overwrite the record " << file << "\n";
        return kExitUsage;
    }
    if (installDir.empty()) installDir = programFolder();
    // What cannot be done (a missing picture, a failed save) is told through the user
    // interface, which prints it on standard error here.
    const bool saved =
        report ? ExportWorkbookReport(record, out, installDir) : ExportWorkbook(record, out);
    if (!saved) {
        io.err << "lumo-cli: cannot write " << out << "\n";
        return kExitFailed;
    }
    io.out << out << "\n";
    return kExitOk;
}

} // namespace lumo::cli
