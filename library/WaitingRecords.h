#pragma once
// The record files that could not be sent to a team library (its server was not reachable),
// kept in a file beside the library on this PC, so the next start, the next save or
// `lumo-cli library add` sends them: oldest first, each file once. It keeps paths, not
// records: a file changed again while it waits is sent as it is then. What the edits of a
// waiting file changed is kept with it, so the version it makes when sent names them. Every
// program that
// changes the list holds its lock across the read and the write, so a window and a command line
// at work together both keep theirs.

#include "library/RecordLibrary.h"

#include <cstddef>
#include <string>
#include <vector>

namespace lumo {

// A file that waits, with what its edits changed since it waits (oldest first; the hash is
// that of the content the last edit made).
struct WaitingRecord {
    std::string path;
    EditChanges edit;
};

class WaitingRecords {
  public:
    // file: the list (defaultWaitingRecordsFile()); library: the name of the team library
    // (LibraryLocation::name()) whose files are meant; the list holds those of every library.
    WaitingRecords(std::string file, std::string library);

    // The files waiting, oldest first. Empty when there is no list (or it cannot be read:
    // see error()).
    std::vector<std::string> list();
    // The same, each with its changes.
    std::vector<WaitingRecord> records();
    // Adds files at the end; a file already waiting keeps its place, and the changes given
    // go after those it has. False with error().
    bool keep(const std::vector<std::string>& paths);
    bool keepWithChanges(const std::vector<WaitingRecord>& records);
    // Takes files off the list: they were sent with the changes given. A file whose edits
    // changed more since (a save while it was sent) stays with only those. False with error().
    bool removeSent(const std::vector<WaitingRecord>& sent);

    const std::string& file() const { return file_; }
    // The last failure, naming the list's file.
    const std::string& error() const { return error_; }

  private:
    struct Entry {
        std::string library, path;
        EditChanges edit;
    };
    bool read(std::vector<Entry>& entries);
    bool write(const std::vector<Entry>& entries);
    template <class Change> bool change(Change&& changeEntries);

    std::string file_;
    std::string library_;
    std::string error_;
};

// "team-library-queue.txt" in LUMO's data folder, beside the library on this PC; empty when
// there is no data folder.
std::string defaultWaitingRecordsFile();

// "1 record waits for the team library (server not reachable)", "N records wait ...".
std::string waitingRecordsText(std::size_t count);

} // namespace lumo
