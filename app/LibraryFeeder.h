#pragma once
// The record library's own thread for the application: it adds the records the application
// saves, downloads, runs or opens, and runs the window's questions (a CT's record count, its
// history, a search), in the order they were handed over, on a connection that lives on that
// thread only. So a slow, hung or unreachable library never holds up a save, a report, an
// export or the window itself: work is handed over and returns at once (AppLibrary brings
// the answers back to the window's thread).
//
// A file that could not be added is tried again with the next add, with what its edits
// changed. For a team library the files waiting are kept on disk with their changes
// (WaitingRecords): a window closed before the server came back loses none, and the next
// start, save or `lumo-cli library add` sends them.

#include "library/LibraryLocation.h"
#include "library/RecordLibrary.h"
#include "records/RecordSettings.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace lumo {

class RecordLibrary;

class LibraryFeeder {
  public:
    // A piece of work on the feeder's thread: the library opened, or nullptr with the reason
    // it cannot be. It returns false when the library failed it (the connection is then
    // opened afresh for the next piece).
    using Job = std::function<bool(RecordLibrary* library, const std::string& error)>;

    LibraryFeeder();
    // Finishes the work in hand, waiting a few seconds for it; a library that does not answer
    // by then is left to its thread (what waits for a team library stays on disk).
    ~LibraryFeeder();
    LibraryFeeder(const LibraryFeeder&) = delete;
    LibraryFeeder& operator=(const LibraryFeeder&) = delete;

    // The library the next adds and jobs go to. waitingFile: where the files a team library
    // did not take are kept (empty: kept in memory only, as for the library on this PC).
    void setLocation(const LibraryLocation& where, const std::string& waitingFile = {});
    // Queues a record file; returns at once. An empty path sends only what waits. edit, what an
    // edit changed, goes with the version of the content it made (a file that waits for a
    // team library waits with it, and the version it makes when sent names it).
    void add(const std::string& path, const RecordSettings& settings, const EditChanges& edit = {});
    // Queues a job behind the work handed over before it; returns at once.
    void ask(Job job);

    // Waits until every queued file and job was handled; false on time-out. For the tests.
    bool waitIdle(std::chrono::milliseconds timeout);
    // The last failure of an add (empty after a successful one), for the status bar.
    std::string lastError() const;
    // Files waiting to be added again (for a team library: those its list on disk holds).
    std::size_t pendingCount() const;
    // How many rounds of adds finished so far (a question may have a new answer).
    std::size_t addCount() const;
    // How long the work in hand has gone without a sign from the library: since it started,
    // or since its last batch was written. Zero while idle.
    std::chrono::milliseconds silentFor() const;
    // A sign of life for the work in hand, for a job that runs long (safe from any thread,
    // also after the feeder is gone).
    std::function<void()> aliveSignal() const;
    // Called on the feeder's thread after each round of adds. Set before the first add.
    void setAddedHandler(std::function<void()> handler);

  private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lumo
