#pragma once
// Texts of the record library on a terminal line, and header texts typed on the command line:
// what the library commands share.

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>

namespace lumo::cli {

// A text as a terminal line shows it: the characters of the file-name rule (a byte that is not
// UTF-8 as its code-page character), with a backslash, a tab, a line break and every other
// control character written as an escape, so a name can neither split a TSV line nor reach the
// terminal as a command.
std::string shownText(std::string_view text);

// A record header text given on the command line is UTF-8, as the library keeps it: other
// bytes are bad input, named as shownText shows them.
CLI::Validator utf8TextValidator();

// The MANUFACTURER SERIAL arguments of a command that names one CT, both required and UTF-8.
void addCtArguments(CLI::App& command, std::string& manufacturer, std::string& serial);

} // namespace lumo::cli
