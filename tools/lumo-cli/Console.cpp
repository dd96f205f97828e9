#include "tools/lumo-cli/Console.h"

#include <ostream>

namespace lumo::cli {

Console::Console(std::ostream& err) : err_(err) {}

void Console::ShowCaptioned(const std::string& caption, const std::string& text) {
    err_ << caption << ": " << text << "\n";
    ++shown_;
}

// Leaves shown_ alone: a declined question doesn't count as a reported failure.
Answer Console::AskYesNo(const std::string& caption, const std::string& text) {
    err_ << caption << ": " << text << " [answered No]\n";
    return Answer::No;
}

Answer Console::AskYesNoCancel(const std::string& caption, const std::string& text) {
    err_ << caption << ": " << text << " [answered Cancel]\n";
    return Answer::Cancel;
}

std::optional<std::string> Console::BrowseForFolder(const std::string&, const std::string&) {
    return std::nullopt;
}

// A console has no dialog to keep up while the work runs: the work's own messages and the
// command's result say what happened, and "please wait" is only noise in a script's log.
void Console::RunWithWaitDialog(const std::string&, const std::string&,
                                const std::function<void()>& work) {
    work();
}

} // namespace lumo::cli
