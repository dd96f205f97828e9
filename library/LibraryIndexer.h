#pragma once
// Adding record files to the library: the files named, and the record files (.tst-lumo,
// .test) in the folders named, searched recursively. A file whose size and modification time
// are those the library keeps is not read again; the others are read and decoded on every
// core and written in batches, each batch one transaction. A bad file is counted and the
// work goes on; a failure of the library itself stops it, keeping what was committed.

#include "library/RecordLibrary.h"
#include "records/RecordSettings.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

struct AddOptions {
    RecordSettings settings; // how the records are decoded
    unsigned threads = 0;    // decoding threads; 0: one a core
    std::size_t batchSize = 200;
    // Called on the calling thread after each batch: files handled so far, files in all.
    std::function<void(std::size_t done, std::size_t total)> progress;
    // Asked between batches; true stops the work (what was committed stays).
    std::function<bool()> aborted;
    // What an edit changed in a file, by its path as given: kept with the version of the
    // content it made (RecordLibrary::putRecord). A file handed with changes is read even
    // when its stamp is the one the library keeps: an earlier add may have read it already.
    std::map<std::string, EditChanges> changes;
};

struct AddProblem {
    std::string path;
    std::string reason;
};

struct AddSummary {
    int added = 0, updated = 0, unchanged = 0, unreadable = 0;
    int notAdded = 0;                 // files left out after a library failure or abort
    std::vector<AddProblem> problems; // every unreadable file or folder, with its reason
    std::string error;                // the library's failure; empty when it kept working
    bool aborted = false;
};

AddSummary addToLibrary(RecordLibrary& library, const std::vector<std::string>& paths,
                        const AddOptions& options);

// The key a record is kept by: the SHA-256 of its file's bytes, in hex.
std::string recordContentHash(std::string_view bytes);

// The edit's lines with the content of the file at path as it is now (just saved); the hash is
// empty for a file that cannot be read.
EditChanges editChangesOf(const std::string& path, std::vector<std::string> lines);

} // namespace lumo
