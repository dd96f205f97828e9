#pragma once
// The edits that made the record files chosen for a batch (Export Selected, Job Report), asked
// of the record library's thread in one question before the batch, as the ratings are
// (ChosenRatings.h): the records' XML (and so their PDFs) then name them, and no statement runs
// on the window's thread or on a batch worker.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

class AppLibrary;
class RecordLibrary;
class luTest;

// What the edits that made each file's content changed, one line an edit, by the file's path
// made absolute; a file no edit made is not in it.
using ChosenEdits = std::map<std::string, std::vector<std::string>>;

// The edits of the files as they are now, on the library's thread (none for a file that cannot
// be read). nullopt when the library failed (its error() says why).
std::optional<ChosenEdits> editsOfFiles(RecordLibrary& library,
                                        const std::vector<std::string>& files);

// Asks the library's thread for the files' edits and waits for the answer as waitForRatings
// does: while aborted() (which keeps the window's events going) says no, and no longer than the
// library's deadline and the time it is given to say it is not answering. error: why there are
// none (empty when the answer came, or when aborted).
ChosenEdits waitForEdits(AppLibrary& library, const std::vector<std::string>& files,
                         const std::function<bool()>& aborted, std::string& error);

// How a batch command asks for the edits (waitForEdits on the window's library).
using EditsOfFilesQuestion =
    std::function<ChosenEdits(const std::vector<std::string>& files,
                              const std::function<bool()>& aborted, std::string& error)>;

// The edits of a record (by its file) from edits, for the export's editNotesOf.
std::function<std::vector<std::string>(const luTest& record)> editNotesOf(ChosenEdits edits);

} // namespace lumo
