#pragma once
// The record library follows every record lumo-cli writes (edit, import-device-text, device
// retrieve, device run-test), as it follows the window's saves: the file written is added, or
// what the library held for it replaced. A library that cannot be used never fails the
// command, whose record is written: a line on standard error says the library was not updated
// and why.

#include "records/luTest.h"
#include "tools/lumo-cli/Cli.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace lumo::cli {

// --library URL (default LUMO_LIBRARY, else the file on this PC), as the library commands
// take it.
// what says what the library is used for.
void addLibraryOption(CLI::App& command, std::string& url,
                      const std::string& what = "the record library the written record goes to");

// What the edits that made a record changed, as the record library url names keeps them (one
// line an edit), for the XML and PDF of the record's file; none where the library cannot say.
std::function<std::vector<std::string>(const luTest& record)>
libraryEditNotes(const std::string& url);

// Adds the record file at path to the library url names. command names the command in the
// message ("edit", "device retrieve"); changes, what an edit changed, go with the new version.
void updateLibrary(const std::string& url, const std::string& path, const std::string& command,
                   Io& io, const std::vector<std::string>& changes = {});

} // namespace lumo::cli
