#include "tools/lumo-cli/LibraryUpdate.h"

#include "core/PathJoin.h"
#include "core/TextEncoding.h"
#include "library/LibraryIndexer.h"
#include "library/RecordLibrary.h"
#include "library/RecordVersions.h"
#include "library/WaitingRecords.h"

#include <optional>
#include <ostream>

namespace lumo::cli {

void addLibraryOption(CLI::App& command, std::string& url, const std::string& what) {
    command
        .add_option("--library", url,
                    what + ": postgresql://user@host[:port]/database for a shared server; default: "
                           "LUMO_LIBRARY, else the file on this PC")
        ->envname("LUMO_LIBRARY");
}

std::function<std::vector<std::string>(const luTest& record)>
libraryEditNotes(const std::string& url) {
    const LibraryLocationParse where = parseLibraryUrl(url);
    if (!where.location) return [](const luTest&) { return std::vector<std::string>{}; };
    return [where = *where.location](const luTest& record) {
        RecordLibrary library(where);
        if (!library.open()) return std::vector<std::string>{};
        return RecordVersions(library)
            .editNotesOfFile(record.filePath)
            .value_or(std::vector<std::string>{});
    };
}

void updateLibrary(const std::string& url, const std::string& written, const std::string& command,
                   Io& io, const std::vector<std::string>& changes) {
    // The list of what waits is read from any folder later: it keeps absolute paths.
    const std::string path = absoluteNormalPath(written);
    const auto notUpdated = [&](const std::string& why) {
        io.err << "lumo-cli: " << command << ": the record library was not updated with "
               << fileNameToUtf8(path) << ": " << why << "\n";
    };
    const LibraryLocationParse where = parseLibraryUrl(url);
    if (!where.location) {
        notUpdated(where.error);
        return;
    }
    // A record for a team library waits on the list the window keeps until it was sent, so a
    // server that is away gets it with the next add, as the window's saves do.
    // It waits with what the edit changed, so the version it makes when sent names it.
    const WaitingRecord record{path,
                               changes.empty() ? EditChanges{} : editChangesOf(path, changes)};
    std::optional<WaitingRecords> waiting;
    if (where.location->engine == LibraryEngine::PostgreSQL &&
        !defaultWaitingRecordsFile().empty()) {
        waiting.emplace(defaultWaitingRecordsFile(), where.location->name());
        if (!waiting->keepWithChanges({record})) {
            io.err << "lumo-cli: " << command << ": " << waiting->error() << "\n";
            waiting.reset();
        }
    }
    RecordLibrary library(*where.location);
    AddOptions options;
    options.settings = io.recordSettings;
    options.threads = 1;
    if (!changes.empty()) options.changes[path] = record.edit;
    const AddSummary s = addToLibrary(library, {path}, options);
    if (!s.error.empty()) {
        notUpdated(s.error);
        // The next `lumo-cli library add`, or the window's next start or save, sends it.
        if (waiting) io.err << "lumo-cli: " << waitingRecordsText(waiting->list().size()) << "\n";
        return;
    }
    // Sent, or not a record the library can read: either way nothing is left to send.
    if (waiting && !waiting->removeSent({record}))
        io.err << "lumo-cli: " << command << ": " << waiting->error() << "\n";
    if (!s.problems.empty()) notUpdated(s.problems.front().reason);
}

} // namespace lumo::cli
