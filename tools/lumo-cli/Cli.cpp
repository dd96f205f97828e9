#include "tools/lumo-cli/Cli.h"

#include "records/AtomicFile.h"

#include <iostream>
#include <iterator>
#include <sstream>

namespace lumo::cli {

bool readInput(const std::string& path, Io& io, std::string& text) {
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(io.in), std::istreambuf_iterator<char>());
        return true;
    }
    const auto data = readWholeFile(path);
    if (!data) {
        io.err << "lumo-cli: cannot read " << path << "\n";
        return false;
    }
    text = *data;
    return true;
}

const std::vector<Command>& commands() {
    static const std::vector<Command> list = {
        {"knee", "knee [--json] FILE        knee points and graph grid of a measured curve",
         runKnee},
        {"plan", "plan show [--json] FILE   header and rows of a plan file", runPlan},
        {"info", "info [--json] FILE        summary (or every field) of a test record", runInfo},
        {"export-text", "export-text FILE [-o OUT] text export of a test record", runExportText},
        {"export-xlsx",
         "export-xlsx FILE [-o OUT] [--report] [--install-dir DIR]  manual (or report) workbook of "
         "a record",
         runExportXlsx},
        {"import-device-text",
         "import-device-text TEXT -o OUT  save a device's record text as a record file",
         runImportDeviceText},
        {"device", "device [--serial PATH | --usb] [--baud N] COMMAND  talk to the device",
         runDevice},
        {"pages", "pages FILE [--overlay SECOND]  the report's page list: index, test, kind",
         runPages},
        {"render",
         "render FILE --page N -o OUT.png [--size WxH] [--print] [--overlay SECOND]  draw a report "
         "page",
         runRender},
        {"images", "images FILE               write the page images (BMP) of a record", runImages},
#ifdef LUMO_HAVE_AUTO_EXPORT
        {"export-xml", "export-xml FILE [-o OUT]  page images and XML report data of a record",
         runExportXml},
        {"export",
         "export FILE [--xml] [--pdf] [--xlsx] [--force]  the automatic export of a record",
         runExport},
#endif
    };
    return list;
}

namespace {
void printHelp(std::ostream& os) {
    os << "usage: lumo-cli COMMAND [ARGS]\n\ncommands:\n";
    for (const Command& c : commands())
        os << "  " << c.usage << "\n";
}
} // namespace

int runCli(const Args& args, Io& io) {
    if (args.empty()) {
        printHelp(io.err);
        return kExitUsage;
    }
    if (args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
        printHelp(io.out);
        return kExitOk;
    }
    for (const Command& c : commands())
        if (args[0] == c.name) return c.run(Args(args.begin() + 1, args.end()), io);
    io.err << "lumo-cli: unknown command '" << args[0] << "'\n";
    printHelp(io.err);
    return kExitUsage;
}

} // namespace lumo::cli
