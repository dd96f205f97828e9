#pragma once
// The user's library of CT ratings: one JSON file, keyed by the manufacturer and serial
// number that the record header carries, so every record of the same CT, over the years,
// finds its rating. Plain C++; the window and the command line share it.
//
// Keys compare by the CT's identity (records/CtIdentity.h): case folded, blanks and dashes
// left out, so "CT WORKS" "SN-0041 04" finds the rating kept for "CT Works" "sn004104".
// A CT without a serial number has no key and so no rating.

#include "records/Assessment.h"
#include "records/CtRating.h"
#include "records/luTest.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// What the library holds for one record: its rating, or the reason there is none.
struct RatingLookup {
    std::optional<CtRating> rating;
    std::string message; // when rating is empty: no serial number, or no rating kept
};

class RatingLibrary {
  public:
    struct Entry {
        // The record's texts: code-page bytes (core/TextEncoding.h), UTF-8 in the file.
        std::string manufacturer; // trimmed
        std::string serial;       // trimmed, never empty
        CtRating rating;
        // The file's key has a character no record can hold: both texts are kept as the file
        // has them (UTF-8) and written back so; no record matches the entry.
        bool keptAsWritten = false;
    };

    // $XDG_DATA_HOME/lumo/ct-ratings.json, or ~/.local/share/lumo/ct-ratings.json when
    // XDG_DATA_HOME is unset, empty or not an absolute path. Empty when HOME is unset too.
    static std::string defaultPath();

    explicit RatingLibrary(std::string path = defaultPath());

    const std::string& path() const { return path_; }

    // Reads the file; a file that does not exist yet is an empty library. False, with error(),
    // when the file cannot be read or is damaged: the library is then empty and save() refuses,
    // so a damaged file is never overwritten behind the user's back.
    bool load();

    // Writes the library atomically, creating its folder. Refused unless load() succeeded.
    // False, with error(), on any failure; the previous file is then untouched.
    bool save();

    // A change from this program: under the library's lock (a lock file beside it), reads the
    // file afresh, runs change on it and writes it back, so a change another program made
    // meanwhile is kept and two programs changing ratings at once lose neither. change calls
    // set() or clear() and returns false to write nothing. False, with error(), when the lock
    // is not had within lockWaitMs, the file cannot be read or written, or change refused.
    bool update(const std::function<bool(RatingLibrary&)>& change);
    int lockWaitMs = 10000;

    // The rating of a CT; nullopt when none is kept or the serial is blank.
    std::optional<CtRating> find(std::string_view manufacturer, std::string_view serial) const;

    // The rating of the record's CT (its manufacturer and serialnumber).
    RatingLookup findFor(const luTest& record) const;

    // Adds or replaces the rating of a CT. False, with error(), when the serial number is blank
    // or the rating has a problem (see ratingProblem); nothing changes then.
    bool set(std::string_view manufacturer, std::string_view serial, const CtRating& rating);

    // Removes the rating of a CT. False, with error(), when none was kept.
    bool clear(std::string_view manufacturer, std::string_view serial);

    const std::vector<Entry>& entries() const { return entries_; }

    // The message of the last failed operation.
    const std::string& error() const { return error_; }

  private:
    // Position of a CT's entry; -1 when none (or the serial is blank).
    std::ptrdiff_t indexOf(std::string_view manufacturer, std::string_view serial) const;
    bool fail(std::string message);
    bool failLoad(std::string message); // also kept for save() to repeat
    std::string cannotWrite(const std::string& why) const;
    bool makeFolder();

    std::string path_;
    std::vector<Entry> entries_;
    bool loaded_ = false;
    std::string loadError_;
    std::string error_;
};

// The message for a record or CT without a serial number.
inline constexpr const char* kNoSerialMessage =
    "The record has no serial number: a CT rating is kept by manufacturer and serial number, "
    "so none applies to it.";

} // namespace lumo
