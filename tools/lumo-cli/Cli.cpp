#include "tools/lumo-cli/Cli.h"

#include "core/AtomicFile.h"
#include "tools/lumo-cli/CommandSet.h"
#include "tools/lumo-cli/Console.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <sys/stat.h>

namespace lumo::cli {

// Each command's declaration, in the file named.
void addKneeCommand(CommandSet& commands);             // KneeCommand.cpp
void addEditCommand(CommandSet& commands);             // EditCommand.cpp
void addPlanShowCommand(CommandSet& commands);         // PlanCommand.cpp
void addPlanMakeCommand(CommandSet& commands);         // PlanMakeCommand.cpp
void addInfoCommand(CommandSet& commands);             // RecordCommands.cpp
void addExportTextCommand(CommandSet& commands);       // RecordCommands.cpp
void addExportXlsxCommand(CommandSet& commands);       // WorkbookCommand.cpp
void addImportDeviceTextCommand(CommandSet& commands); // RecordCommands.cpp
void addDeviceCommands(CommandSet& commands);          // DeviceCommand.cpp
void addPagesCommand(CommandSet& commands);            // ReportCommands.cpp
void addRenderCommand(CommandSet& commands);           // ReportCommands.cpp
void addImagesCommand(CommandSet& commands);           // ReportCommands.cpp
void addExportXmlCommand(CommandSet& commands);        // ExportCommands.cpp
void addExportCommand(CommandSet& commands);           // ExportCommands.cpp
void addJobReportCommand(CommandSet& commands);        // JobReportCommand.cpp
void addRatingCommands(CommandSet& commands);          // RatingCommands.cpp
void addAssessCommand(CommandSet& commands);           // RatingCommands.cpp
void addAccuracyCommand(CommandSet& commands);         // AccuracyCommand.cpp
void addLibraryCommands(CommandSet& commands);         // LibraryCommands.cpp
void addVersionsCommand(CommandSet& commands);         // VersionsCommand.cpp
void addSistersCommand(CommandSet& commands);          // SistersCommand.cpp

namespace {

// Every command, in the order the program's help lists them.
//
// To add a command, write a file (KneeCommand.cpp is a small example) with a function
// `void addXCommand(CommandSet& commands)` that binds the options to commands.keep<Options>(),
// declares the command with commands.add(name, description, routine) and adds the options to
// the app that returns; the routine gives an ExitStatus. Then declare the function above, list it
// here and add the file to CMakeLists.txt. A command under a group word ("plan make",
// "rating set") declares itself on commands.group("plan", ...). A device command goes in the
// list of DeviceCommand.cpp instead, where its routine gets the opened device.
// clang-format off
void (*const kCommands[])(CommandSet&) = {
    addKneeCommand,
    addPlanShowCommand,
    addPlanMakeCommand,
    addInfoCommand,
    addExportTextCommand,
    addExportXlsxCommand,
    addImportDeviceTextCommand,
    addDeviceCommands,
    addPagesCommand,
    addRenderCommand,
    addImagesCommand,
    addExportXmlCommand,
    addExportCommand,
    addJobReportCommand,
    addEditCommand,
    addRatingCommands,
    addAssessCommand,
    addAccuracyCommand,
    addLibraryCommands,
    addVersionsCommand,
    addSistersCommand,
};
// clang-format on

const char* const kExitStatusHelp =
    "Exit status: 0 done, 1 the operation failed, 2 a usage error or bad input (README.md "
    "lists every status).";

// The commands the parse selected, from the program down.
std::vector<const CLI::App*> selectedPath(const CLI::App& program) {
    std::vector<const CLI::App*> path{&program};
    while (!path.back()->get_subcommands().empty())
        path.push_back(path.back()->get_subcommands().front());
    return path;
}

// The name of a selected command as typed ("lumo-cli device version").
std::string fullName(const std::vector<const CLI::App*>& path) {
    std::string name;
    for (const CLI::App* app : path)
        name += (name.empty() ? "" : " ") + app->get_name();
    return name;
}

// The word that stood where a group (or the program) expects one of its commands: the first
// after the group's own word that is neither an option nor an option's value.
std::optional<std::string> commandWord(const std::vector<const CLI::App*>& path, const Args& args) {
    std::size_t i = 0;
    for (std::size_t level = 1; level < path.size(); ++level) {
        while (i < args.size() && args[i] != path[level]->get_name())
            ++i;
        ++i;
    }
    for (; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") return i + 1 < args.size() ? std::optional(args[i + 1]) : std::nullopt;
        if (word.empty() || word[0] != '-' || word == "-") return word;
        if (word.find('=') != std::string::npos) continue;
        for (auto at = path.rbegin(); at != path.rend(); ++at) {
            const CLI::Option* option = (*at)->get_option_no_throw(word);
            if (!option) continue;
            if (!valueName(*option).empty()) ++i; // its value
            break;
        }
    }
    return std::nullopt;
}

// A command line CLI11 refused: what is wrong, the usage of the command it got to, and where
// to read more.
void reportUsageError(const CLI::App& program, const Args& args, const CLI::ParseError& e,
                      std::ostream& err) {
    if (args.empty()) {
        err << program.help();
        return;
    }
    const auto path = selectedPath(program);
    const CLI::App& at = *path.back();
    const std::string name = fullName(path);
    std::string why = e.what();
    const auto commands = at.get_subcommands([](const CLI::App*) { return true; });
    if (!commands.empty() && dynamic_cast<const CLI::RequiredError*>(&e)) {
        // A group word (or the program) without a known command after it.
        const auto word = commandWord(path, args);
        why = word ? "unknown command '" + *word + "'; one of:" : "a command is missing; one of:";
        for (const CLI::App* c : commands)
            why += " " + c->get_name();
    }
    err << name << ": " << why << "\n"
        << usageLine(at) << "\n"
        << "(" << name << " --help tells more)\n";
}

} // namespace

int runCli(const Args& args, Io& io) {
    CLI::App program;
    configureProgram(program);
    CommandTable table;
    CommandSet commands(program, table);
    for (auto add : kCommands)
        add(commands);
    program.footer(kExitStatusHelp); // set last: commands would inherit it

    // "help" and "help COMMAND ..." ask for the help too.
    std::vector<std::string> words = args;
    if (!words.empty() && words.front() == "help") {
        words.erase(words.begin());
        words.push_back("--help");
    }
    std::reverse(words.begin(), words.end()); // CLI11 takes the words last first
    try {
        program.parse(words);
    } catch (const CLI::CallForHelp&) {
        io.out << program.help();
        return static_cast<int>(ExitStatus::Done);
    } catch (const CLI::CallForVersion& e) {
        io.out << e.what() << "\n";
        return static_cast<int>(ExitStatus::Done);
    } catch (const CLI::ParseError& e) {
        reportUsageError(program, args, e, io.err);
        return static_cast<int>(ExitStatus::BadInput);
    }
    const auto path = selectedPath(program);
    const auto run = table.runs.find(path.back());
    if (run == table.runs.end()) { // groups require a command: the parse refuses them
        io.err << fullName(path) << ": no command\n";
        return static_cast<int>(ExitStatus::BadInput);
    }
    // Messages of the routines go to the command's error stream.
    Console console(io.err);
    UserInterface* const outer = io.channel;
    io.channel = &console;
    const auto status = run->second(io);
    io.channel = outer;
    return static_cast<int>(status);
}

UserInterface& channelOf(Io& io) {
    return io.channel ? *io.channel : consoleUserInterface();
}

bool readInput(const std::string& path, Io& io, std::string& text) {
    if (path == "-") {
        // The limit of a file holds here too: /dev/zero on standard input must not grow the
        // memory until the allocation fails.
        text.clear();
        char buf[65536];
        while (io.in.read(buf, sizeof buf) || io.in.gcount() > 0) {
            text.append(buf, static_cast<std::size_t>(io.in.gcount()));
            if (text.size() > kMaxReadBytes) {
                text.clear();
                io.err << "lumo-cli: cannot read <stdin>: too large (more than "
                       << kMaxReadBytes / (1024 * 1024) << " MB, the limit is "
                       << kMaxReadBytes / (1024 * 1024) << " MB)\n";
                return false;
            }
        }
        return true;
    }
    std::string why;
    const auto data = readWholeFile(path, kMaxReadBytes, why);
    if (!data) {
        io.err << "lumo-cli: cannot read " << path << ": " << why << "\n";
        return false;
    }
    text = *data;
    return true;
}

std::string inputName(const std::string& path) {
    return path == "-" ? "<stdin>" : path;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ea, eb;
    const auto pa = std::filesystem::absolute(a, ea).lexically_normal();
    const auto pb = std::filesystem::absolute(b, eb).lexically_normal();
    return !ea && !eb && pa == pb;
}

bool refuseOwnInput(Io& io, const std::string& input, const std::string& output) {
    if (input == "-" || output.empty() || !sameFile(input, output)) return false;
    io.err << "lumo-cli: the output " << output << " is the input " << input
           << " itself; nothing was written\n";
    return true;
}

std::string jsonText(const nlohmann::ordered_json& value) {
    return value.dump(2, ' ', true, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

} // namespace lumo::cli
