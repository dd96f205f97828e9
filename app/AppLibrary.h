#pragma once
// The record library as the application uses it: records it saves, downloads, runs or opens
// go to the feeder (a thread of its own), and the window's questions (does the shown record's
// CT have a history, the CT History itself, the Open Test search) go through a connection of
// the window's thread. A library that cannot be reached answers "no history" and never
// stops a save, a report or an export.

#include "app/LibraryFeeder.h"
#include "library/LibraryLocation.h"
#include "library/RecordLibrary.h"

#include <memory>
#include <optional>
#include <string>

namespace lumo {

class luTest;

class AppLibrary {
  public:
    // url: the Application Setup setting; empty for the file on this PC. A URL that does not
    // read leaves the library unset (every add and question then fails with its message).
    void setUrl(const std::string& url);

    // Queues a record file saved or opened, to be decoded with these settings.
    void add(const std::string& path, const RecordSettings& settings);

    // Whether the record's CT has more than one record in the library. Asked again only
    // after the feeder added something or the record's CT changed.
    bool hasHistory(const luTest& record);

    // The window thread's connection, opened on first use; nullptr with error() when the
    // library cannot be used.
    RecordLibrary* queries();
    std::string error() const;

    LibraryFeeder& feeder() { return feeder_; }

  private:
    std::optional<LibraryLocation> where_;
    std::string urlError_;
    LibraryFeeder feeder_;
    std::unique_ptr<RecordLibrary> queries_;
    // The answer of hasHistory for one CT, and the feeder's count of adds it was given at.
    std::string cachedCt_;
    std::size_t cachedAdds_ = 0;
    bool cachedAnswer_ = false;
    bool cached_ = false;
};

} // namespace lumo
