// lumo-cli library versions FILE: every version the record library keeps of a record file of
// this PC, oldest first, with when, by whom and what an edit changed.

#include "core/TextEncoding.h"
#include "library/RecordLibrary.h"
#include "library/RecordVersions.h"
#include "tools/lumo-cli/CommandSet.h"
#include "tools/lumo-cli/LibraryUpdate.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <ostream>

namespace lumo::cli {
namespace {

struct VersionsOptions {
    std::string url, file;
    bool json = false;
};

ExitStatus runVersions(const VersionsOptions& o, Io& io) {
    const LibraryLocationParse where = parseLibraryUrl(o.url);
    if (!where.location) {
        io.err << "lumo-cli: " << where.error << "\n";
        return ExitStatus::BadInput;
    }
    // The library keeps a place by its absolute path, as the add made it.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(o.file, ec);
    const std::string path = ec ? o.file : full.lexically_normal().string();
    RecordLibrary library(*where.location);
    if (!library.open()) {
        io.err << "lumo-cli: " << library.error() << "\n";
        return ExitStatus::Failed;
    }
    const auto versions = RecordVersions(library).of(path);
    if (!versions) {
        io.err << "lumo-cli: " << library.error() << "\n";
        return ExitStatus::Failed;
    }
    if (versions->empty()) {
        io.err << "lumo-cli: the record library " << library.location().name()
               << " keeps no version of " << fileNameToUtf8(path) << "\n";
        return ExitStatus::Failed;
    }
    if (o.json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const RecordVersion& v : *versions)
            list.push_back({{"version", v.number},
                            {"hash", v.hash},
                            {"time", v.time.empty() ? nlohmann::ordered_json()
                                                    : nlohmann::ordered_json(v.time)},
                            {"user", v.user.empty() ? nlohmann::ordered_json()
                                                    : nlohmann::ordered_json(v.user)},
                            {"changes", v.changes}});
        io.out << jsonText(list);
        return ExitStatus::Done;
    }
    for (const RecordVersion& v : *versions) {
        io.out << "version " << v.number << ": "
               << (v.time.empty() ? std::string("kept before versions were")
                                  : v.time + " by " + v.user)
               << ", content " << v.hash.substr(0, 12) << "\n";
        for (const std::string& c : v.changes)
            io.out << "  " << c << "\n";
    }
    return ExitStatus::Done;
}

} // namespace

void addVersionsCommand(CommandSet& commands) {
    CommandSet library = commands.group("library", "");
    auto& o = library.keep<VersionsOptions>();
    CLI::App& command = library.add(
        "versions",
        "every version the library keeps of a record file, oldest first: when, by whom and what "
        "an edit changed",
        [&o](Io& io) { return runVersions(o, io); });
    addLibraryOption(command, o.url, "the record library");
    command.add_flag("--json", o.json, "print the versions as a JSON list");
    command.add_option("FILE", o.file, "the record file")->required();
}

} // namespace lumo::cli
