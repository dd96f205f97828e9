#pragma once
// The CT ratings of the record library in use, as the window and the command line read them:
// the ratings this PC kept in its own file (ct-ratings.json) go into the library the first
// time it is used, and the file is left in place; from then on the library's ratings count.

#include "library/RatingStore.h"
#include "library/RecordLibrary.h"
#include "records/Accuracy.h"
#include "records/Assessment.h"
#include "records/luTest.h"

#include <functional>
#include <optional>
#include <string>

namespace lumo {

struct RatingLookup;

// Takes the ratings of the file at path into the library, once for this PC and file. Empty
// when done (or nothing was to do), else a message: a damaged file is named and left as it
// is, and the library keeps what it had.
std::string importRatingsFile(RecordLibrary& library, const std::string& path);

// The rating the library keeps for the record's CT, or the reason there is none (no serial
// number, none kept, the library failed). Record texts are the code page's.
RatingLookup libraryRatingFor(RecordLibrary& library, const luTest& record);

// The record read against its CT's rating from the library a lumo-cli --library URL names
// (empty: the file on this PC), the ratings file of this PC imported first; nothing when there
// is none, the library cannot be used, or the URL does not read. It may be called from any
// thread: each worker thread has one connection of its own, kept while the assessor lasts.
std::function<std::optional<RatedReading>(const luTest&)> libraryAssessor(const std::string& url);
// The same for a library already located (the window's).
std::function<std::optional<RatedReading>(const luTest&)>
libraryAssessor(const LibraryLocation& where);

} // namespace lumo
