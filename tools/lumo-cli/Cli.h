#pragma once
// Shared pieces of the command-line front end: exit codes, messages, output files.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace lumo {
class luTest;
}

namespace lumo::cli {

enum ExitCode {
    kExitOk = 0,
    kExitUsage = 1,    // the command line itself is wrong
    kExitBadInput = 2, // a file that cannot be read, or of no known kind, or bad data in it
    kExitFailed = 3,   // the work could not be done (an output that could not be written)
};

using Args = std::vector<std::string>;

struct Io {
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
};

// Reads FILE, or standard input for "-". False with a message on err when it cannot.
bool readInput(const std::string& path, Io& io, std::string& text);

// A command: name, one line of usage, and the routine.
struct Command {
    const char* name;
    const char* usage;
    int (*run)(const Args& args, Io& io);
};

// Every command, in the order the help lists them.
const std::vector<Command>& commands();

int runKnee(const Args& args, Io& io);
int runPlan(const Args& args, Io& io);
int runInfo(const Args& args, Io& io);
int runExportText(const Args& args, Io& io);
int runExportXlsx(const Args& args, Io& io);
int runImportDeviceText(const Args& args, Io& io);
int runDevice(const Args& args, Io& io);
int runPages(const Args& args, Io& io);
int runRender(const Args& args, Io& io);
int runImages(const Args& args, Io& io);

// The automatic export and the XML export (builds with the report layer).
int runExportXml(const Args& args, Io& io);
int runExport(const Args& args, Io& io);

// The report workbook writer the export command hands to the automatic export; empty until
// a workbook layer is linked in.
using WorkbookReportWriter = std::function<bool(const luTest& record, const std::string& path)>;
WorkbookReportWriter& workbookReportWriter();

// Loads a record file for a command; false with a message naming the file when it cannot be
// read or is of no known kind.
bool loadRecord(const std::string& path, Io& io, luTest& record);

// Runs the command line (argv without the program name).
int runCli(const Args& args, Io& io);

} // namespace lumo::cli
