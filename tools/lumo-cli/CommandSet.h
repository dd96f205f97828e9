#pragma once
// How lumo-cli's commands are declared. A command adds its options and arguments to its own
// CLI11 app and names the routine that runs when the command line selects it; the parsing, the
// help of the program and of every command, and the usage line shown with a usage error all come
// from these declarations.

#include "tools/lumo-cli/Cli.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lumo::cli {

// The routine of a command: it reads the options its declaration bound.
using CommandRun = std::function<ExitStatus(Io& io)>;

// What the declarations leave behind: each command's routine and the storage of the options.
struct CommandTable {
    std::map<const CLI::App*, CommandRun> runs;
    std::vector<std::shared_ptr<void>> storage;
};

class CommandSet {
  public:
    CommandSet(CLI::App& app, CommandTable& table) : app_(&app), table_(&table) {}

    // Declares the command NAME in this set; run runs when the command line selects it. Add the
    // command's options and arguments to the app returned.
    CLI::App& add(const std::string& name, const std::string& description, CommandRun run);

    // A word that groups commands ("plan show", "device version"); one of its commands must
    // follow it. Asking for a group that exists gives it back, so the commands of a group may
    // be declared in different files.
    CommandSet group(const std::string& name, const std::string& description);

    // Storage for a command's options that lives as long as the command line: bind the options
    // to its members and read them in the routine.
    template <typename T> T& keep() {
        auto value = std::make_shared<T>();
        T& ref = *value;
        table_->storage.push_back(std::move(value));
        return ref;
    }

    CLI::App& app() const { return *app_; }

  private:
    CLI::App* app_;
    CommandTable* table_;
};

// The program's root app: its description, help layout and usage lines, with the exit
// statuses in the footer of the program's help.
void configureProgram(CLI::App& program);

// The usage line of a command ("usage: lumo-cli knee [--json] FILE"), from its declaration and
// those of the groups above it.
std::string usageLine(const CLI::App& command);

// The name of an option's value ("N", "OUT"); empty for a flag.
std::string valueName(const CLI::Option& option);

// Arguments and options that many commands take, so they read alike everywhere.
// A required file argument (NAME is how help shows it: FILE, TEXT).
CLI::Option* addFileArgument(CLI::App& command, const std::string& name, std::string& path,
                             const std::string& description);
// -o, --output OUT.
CLI::Option* addOutput(CLI::App& command, std::string& path, const std::string& description);

} // namespace lumo::cli
