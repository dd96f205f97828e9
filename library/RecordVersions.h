#pragma once
// Every version a record had at a place: a file whose content changes is kept as a new
// version of the same record, the one before kept beside it (left out of searches and
// histories, which see the latest only). Each version has its content hash, when it came into
// the library and from whom (the login name), and what an editor changed.

#include "library/IndexedRecord.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

class RecordLibrary;

struct RecordVersion {
    int number = 0;   // from 1, oldest first
    std::string hash; // the content's SHA-256
    std::string time; // "YYYY-MM-DD HH:MM:SS UTC"; empty for one kept before versions were
    std::string user; // the login name; empty as time
    std::vector<std::string> changes; // what the edit that made it changed, when one told
    long long recordId = 0;           // the record of that content in the library
};

// "edited on 2027-01-05 by alice: station: Riverside → Hillside; test 1 point 2: ...": what a
// record's report says of one edit (the date is the day, UTC, the version was kept).
std::string editNoteText(const RecordVersion& version);

class RecordVersions {
  public:
    explicit RecordVersions(RecordLibrary& library) : library_(library) {}

    // The versions of this PC's file at path, oldest first; nullopt on a failure.
    std::optional<std::vector<RecordVersion>> of(const std::string& path);
    // What the library keeps of a version's content (its header and every test's figures and
    // measured points): an overridden point's measurement as taken stays readable here.
    // nullopt on a failure.
    std::optional<IndexedRecord> content(const RecordVersion& version);
    // The edits that made the record of this content (its file's SHA-256), oldest first, as
    // editNoteText tells them: those of the versions at the place that holds it (this PC's
    // before another's) up to it. Empty for a record no edit made; nullopt on a failure.
    std::optional<std::vector<std::string>> editNotes(const std::string& hash);
    // The same for many contents at once, in two reads of the versions whatever their number
    // (a CT's history): by hash, only those with notes.
    std::optional<std::map<std::string, std::vector<std::string>>>
    editNotes(const std::vector<std::string>& hashes);
    // The same for the record file at path as it is now (none for a file that cannot be read).
    std::optional<std::vector<std::string>> editNotesOfFile(const std::string& path);

  private:
    RecordLibrary& library_;
};

} // namespace lumo
