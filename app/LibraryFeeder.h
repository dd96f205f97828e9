#pragma once
// Adds the records the application saves, downloads, runs or opens to the record library,
// on a thread of its own, so a slow or unreachable library never holds up a save, a report
// or an export. A file that could not be added is tried again with the next add (the
// library catches up when it can be reached again). The library's connection lives on that
// thread only.

#include "library/LibraryLocation.h"
#include "records/RecordSettings.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumo {

class LibraryFeeder {
  public:
    LibraryFeeder() = default;
    ~LibraryFeeder(); // finishes the file being added, then stops
    LibraryFeeder(const LibraryFeeder&) = delete;
    LibraryFeeder& operator=(const LibraryFeeder&) = delete;

    // The library the next adds go to.
    void setLocation(const LibraryLocation& where);
    // Queues a record file; returns at once.
    void add(const std::string& path, const RecordSettings& settings);

    // Waits until every queued file was handled; false on time-out. For the tests.
    bool waitIdle(std::chrono::milliseconds timeout);
    // The last failure of the library (empty after a successful add), for the status bar.
    std::string lastError() const;
    // Files waiting to be added again.
    std::size_t pendingCount() const;
    // How many adds finished so far (a question about the library may have a new answer).
    std::size_t addCount() const;

  private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::string> queue_;
    std::vector<std::string> retry_;
    LibraryLocation where_;
    RecordSettings settings_;
    std::string lastError_;
    std::size_t adds_ = 0;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace lumo
