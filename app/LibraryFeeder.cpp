/*
 * Feeds record files to the library from one worker thread. add() queues a path and wakes run(),
 * which takes the whole queue and the earlier failures as one batch. mutex_ guards the state both
 * sides share and is released while the library works, so callers do not wait for it.
 */
#include "app/LibraryFeeder.h"

#include "library/LibraryIndexer.h"
#include "library/RecordLibrary.h"

#include <algorithm>
#include <memory>

namespace lumo {
namespace {

// Files kept for another try when the library cannot be reached; the oldest go first.
constexpr std::size_t kMaxRetries = 1000;

bool sameLocation(const LibraryLocation& a, const LibraryLocation& b) {
    return a.engine == b.engine && a.name() == b.name();
}

} // namespace

// Queued files are dropped, but a batch already handed to addToLibrary runs to its end before
// join() returns.
LibraryFeeder::~LibraryFeeder() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void LibraryFeeder::setLocation(const LibraryLocation& where) {
    std::lock_guard lock(mutex_);
    where_ = where;
}

void LibraryFeeder::add(const std::string& path, const RecordSettings& settings) {
    if (path.empty()) return;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(path);
        settings_ = settings;
        // The thread starts with the first add; testing under the lock keeps two callers from
        // starting it twice.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

bool LibraryFeeder::waitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // busy_ is needed because run() empties the queue before working on it. Files kept for retry
    // do not count as work, so this can return true while pendingCount() is above zero.
    return idle_.wait_for(lock, timeout, [this] { return queue_.empty() && !busy_; });
}

std::string LibraryFeeder::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::size_t LibraryFeeder::pendingCount() const {
    std::lock_guard lock(mutex_);
    return retry_.size();
}

std::size_t LibraryFeeder::addCount() const {
    std::lock_guard lock(mutex_);
    return adds_;
}

void LibraryFeeder::run() {
    std::unique_ptr<RecordLibrary> library;
    LibraryLocation open;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) break;
        std::vector<std::string> paths(retry_.begin(), retry_.end());
        paths.insert(paths.end(), queue_.begin(), queue_.end());
        queue_.clear();
        retry_.clear();
        busy_ = true;
        const LibraryLocation where = where_;
        AddOptions options;
        options.settings = settings_;
        options.threads = 1;
        lock.unlock();

        if (!library || !sameLocation(open, where) || !library->isOpen()) {
            library = std::make_unique<RecordLibrary>(where);
            open = where;
        }
        const AddSummary s = addToLibrary(*library, paths, options);
        // A library that failed is opened afresh next time (a server may be back).
        if (!s.error.empty()) library.reset();

        lock.lock();
        lastError_ = s.error;
        if (!s.error.empty()) {
            // What the library did not take is tried again with the next add.
            std::vector<std::string> keep = paths;
            // Sorted because std::unique drops only neighbours; a file both retried and added
            // again would otherwise be kept twice.
            std::sort(keep.begin(), keep.end());
            keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
            if (keep.size() > kMaxRetries)
                keep.erase(keep.begin(), keep.end() - static_cast<std::ptrdiff_t>(kMaxRetries));
            retry_ = std::move(keep);
        }
        // Counts batches, not files: three paths taken together add one, whether or not they
        // succeeded.
        ++adds_;
        busy_ = false;
        idle_.notify_all();
    }
    lock.unlock();
    library.reset(); // the connection closes on the thread that opened it
}

} // namespace lumo
