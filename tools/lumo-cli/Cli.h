#pragma once
// The command-line front end: the exit status every command gives, the streams and the record
// settings a command works with, and the helpers the commands share.

#include "records/RecordSettings.h"

#include <nlohmann/json_fwd.hpp>

#include <iosfwd>
#include <string>
#include <vector>

namespace lumo {
class DeviceClock;
class UserInterface;
class luTest;
} // namespace lumo

namespace lumo::cli {

// The exit status of lumo-cli, the same for every command (README.md lists them for users).
enum class ExitStatus : int {
    Done = 0,
    Failed = 1,     // the operation failed: a device exchange, a write, any part of an export
    BadInput = 2,   // a usage error or bad input: wrong arguments, a file that cannot be read or
                    // holds bad data, bad JSON
    RunStopped = 4, // a run on the device stopped early; the rows measured were saved
    AssessmentNotOk = 5,      // an assessment of the record came out NOT OK
    AssessmentIncomplete = 6, // an assessment of the record is INCOMPLETE
};

using Args = std::vector<std::string>;

struct Io {
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
    // What the records the command reads are made with (main: the user's settings).
    RecordSettings recordSettings{};
    // The clock the device commands' links run on; null: the system's (tests give their own).
    DeviceClock* deviceClock = nullptr;
    // The command's channel: what the routines it runs show goes there. runCli sets its
    // console for the command's run.
    UserInterface* channel = nullptr;
};

// The command's channel (the console runCli made; the process's console outside a run).
UserInterface& channelOf(Io& io);

// Runs the command line (argv without the program name) and gives the exit status.
int runCli(const Args& args, Io& io);

// Reads FILE, or standard input for "-", either up to kMaxReadBytes. False with a message on
// err when it cannot.
bool readInput(const std::string& path, Io& io, std::string& text);

// How messages name an input: "<stdin>" for "-", else the path as given.
std::string inputName(const std::string& path);

// True when the two names lead to one file: the same device and inode when both exist, else
// the same normalised absolute path ("./rec.tst-lumo", "rec.tst-lumo" and "/dir/rec.tst-lumo"
// are one file, and so is a link to it).
bool sameFile(const std::string& a, const std::string& b);

// A command about to write output that reads input: true, with a message on err, when the
// output is the input itself by any spelling, which the write would replace. Standard input
// ("-") is never a file written over.
bool refuseOwnInput(Io& io, const std::string& input, const std::string& output);

// Loads a record file for a command with io's record settings; false with a message naming the
// file when it cannot be read or is of no known kind.
bool loadRecord(const std::string& path, Io& io, luTest& record);

// The text of every --json output: indented by two, ASCII only (other characters as \u
// escapes), a byte that is not UTF-8 as U+FFFD, numbers in the shortest form that reads back
// to the same double (0.015, not 0.014999999999999999), then a line end.
std::string jsonText(const nlohmann::ordered_json& value);

// "lumo-cli: cannot write PATH: REASON" on err, the reason from the errno value error (none
// when error is 0). Read errno right after the failed call: later calls may change it.
void reportWriteFailure(Io& io, const std::string& path, int error);

} // namespace lumo::cli
