#include "tools/lumo-cli/CommandSet.h"

#include "core/ReleaseVersion.h"

#include <memory>

namespace lumo::cli {
namespace {

// Help with the usage line the commands' declarations give, and our own headings.
class HelpFormatter : public CLI::Formatter {
  public:
    HelpFormatter() {
        label("Positionals", "Arguments");
        label("Subcommands", "Commands");
        label("REQUIRED", "(required)");
        column_width(30);
    }
    std::string make_usage(const CLI::App* app, std::string) const override {
        return usageLine(*app) + "\n";
    }
    // An argument's name says what it is: "FILE (required)", not "FILE FILE (required)".
    std::string make_option_opts(const CLI::Option* option) const override {
        std::string text = CLI::Formatter::make_option_opts(option);
        const std::string name = " " + valueName(*option);
        if (option->get_positional() && text.rfind(name, 0) == 0) text.erase(0, name.size());
        return text;
    }
};

} // namespace

// The type name without the descriptions of its checks ("N", not "N:from 0 to 999").
std::string valueName(const CLI::Option& option) {
    const std::string full = option.get_type_name();
    return full.substr(0, full.find(':'));
}

CLI::App& CommandSet::add(const std::string& name, const std::string& description, CommandRun run) {
    CLI::App* command = app_->add_subcommand(name, description);
    table_->runs[command] = std::move(run);
    return *command;
}

CommandSet CommandSet::group(const std::string& name, const std::string& description) {
    const auto found =
        app_->get_subcommands([&](const CLI::App* sub) { return sub->get_name() == name; });
    if (!found.empty()) return CommandSet(*found.front(), *table_);
    CLI::App* group = app_->add_subcommand(name, description);
    group->require_subcommand(1);
    return CommandSet(*group, *table_);
}

void configureProgram(CLI::App& program) {
    program.name("lumo-cli");
    program.description("LUMO without a window: records, reports, exports and the device.");
    program.formatter(std::make_shared<HelpFormatter>());
    program.set_help_flag("-h,--help", "show this help and exit");
    program.set_version_flag("--version", releaseVersion(), "show the version and exit");
    program.require_subcommand(1);
    program.group("Commands"); // the heading of the command list in every help
    // Options of a group (device --serial) may also follow the command that comes after it.
    program.fallthrough();
}

namespace {

// " -o OUT [--json]": the options of one command, required ones bare, the others in brackets.
std::string optionsText(const CLI::App& command) {
    std::string text;
    const CLI::Option* help = command.get_help_ptr();
    for (const CLI::Option* option : command.get_options()) {
        if (option == help || option->get_positional()) continue;
        std::string one = option->get_snames().empty() ? "--" + option->get_lnames().front()
                                                       : "-" + option->get_snames().front();
        const std::string value = valueName(*option); // flags have none
        if (!value.empty()) one += " " + value;
        text += option->get_required() ? " " + one : " [" + one + "]";
    }
    return text;
}

} // namespace

std::string usageLine(const CLI::App& command) {
    std::vector<const CLI::App*> chain;
    for (const CLI::App* app = &command; app; app = app->get_parent())
        chain.insert(chain.begin(), app);
    std::string line = "usage:";
    for (const CLI::App* app : chain) {
        line += " " + app->get_name();
        // The options of a group (device --serial PATH) stand after the group's word.
        if (app != chain.front()) line += optionsText(*app);
    }
    for (const CLI::Option* option : command.get_options()) {
        if (!option->get_positional()) continue;
        std::string text = option->get_name();
        if (option->get_items_expected_max() > 1) text += "...";
        line += option->get_required() ? " " + text : " [" + text + "]";
    }
    if (!command.get_subcommands([](const CLI::App*) { return true; }).empty())
        line += command.get_require_subcommand_min() > 0 ? " COMMAND" : " [COMMAND]";
    return line;
}

CLI::Option* addFileArgument(CLI::App& command, const std::string& name, std::string& path,
                             const std::string& description) {
    return command.add_option(name, path, description)->required()->type_name(name);
}

CLI::Option* addOutput(CLI::App& command, std::string& path, const std::string& description) {
    return command.add_option("-o,--output", path, description)->type_name("OUT");
}

} // namespace lumo::cli
