#include "app/LibraryFeeder.h"

#include "library/LibraryIndexer.h"
#include "library/RecordLibrary.h"
#include "library/WaitingRecords.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <variant>
#include <vector>

namespace lumo {
namespace {

using Clock = std::chrono::steady_clock;

// Files kept in memory for another try when the library cannot be reached; the oldest go.
constexpr std::size_t kMaxRetries = 1000;
// How long the end of the application waits for the work in hand.
constexpr auto kStopGrace = std::chrono::seconds(3);

bool sameLocation(const LibraryLocation& a, const LibraryLocation& b) {
    return a.engine == b.engine && a.name() == b.name();
}

struct AddItem {
    std::string path; // empty: only what waits
    EditChanges edit;
};

// The paths of each list in order, each once.
std::vector<std::string>
unitedInOrder(std::initializer_list<const std::vector<std::string>*> lists) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto* list : lists)
        for (const std::string& p : *list)
            if (!p.empty() && seen.insert(p).second) out.push_back(p);
    return out;
}

// What more edits of a file changed goes after what the earlier ones did; the content the
// version describes is the last edit's.
void addChanges(EditChanges& kept, const EditChanges& more) {
    if (more.lines.empty()) return;
    kept.hash = more.hash;
    kept.lines.insert(kept.lines.end(), more.lines.begin(), more.lines.end());
}

} // namespace

struct LibraryFeeder::State {
    mutable std::mutex mutex;
    std::condition_variable wake, idle, finished;
    std::deque<std::variant<AddItem, Job>> queue;
    std::vector<std::string> retry;
    std::map<std::string, EditChanges> retryChanges; // what the edits of those files changed
    LibraryLocation where;
    std::string waitingFile;
    RecordSettings settings;
    std::string lastError;
    std::function<void()> added;
    std::size_t adds = 0;
    std::size_t waiting = 0; // files the list on disk holds, as the last round found it
    bool busy = false;
    bool stop = false;
    bool done = false;
    bool started = false;
    Clock::time_point lastSign{};

    void run();
    void addRound(std::unique_ptr<RecordLibrary>& library, LibraryLocation& open,
                  std::vector<std::string> paths, std::map<std::string, EditChanges> changes);
    RecordLibrary* opened(std::unique_ptr<RecordLibrary>& library, LibraryLocation& open,
                          std::string& error);
    void sign() {
        std::lock_guard lock(mutex);
        lastSign = Clock::now();
    }
};

LibraryFeeder::LibraryFeeder() : state_(std::make_shared<State>()) {}

LibraryFeeder::~LibraryFeeder() {
    std::unique_lock lock(state_->mutex);
    state_->stop = true;
    state_->queue.clear();
    state_->wake.notify_all();
    if (!state_->started) return;
    // A server that does not answer keeps its thread waiting; the thread holds the state it
    // needs and ends when the server answers (or with the program).
    state_->finished.wait_for(lock, kStopGrace, [this] { return state_->done; });
}

void LibraryFeeder::setLocation(const LibraryLocation& where, const std::string& waitingFile) {
    std::lock_guard lock(state_->mutex);
    state_->where = where;
    state_->waitingFile = waitingFile;
    state_->retry.clear();
    state_->retryChanges.clear();
    state_->waiting =
        waitingFile.empty() ? 0 : WaitingRecords(waitingFile, where.name()).list().size();
}

void LibraryFeeder::add(const std::string& path, const RecordSettings& settings,
                        const EditChanges& edit) {
    std::string file, library;
    {
        std::lock_guard lock(state_->mutex);
        file = state_->waitingFile;
        library = state_->where.name();
    }
    if (path.empty() && file.empty()) return;
    // A team library's file is written down as it is handed over (a small local file, not
    // the server), with what its edit changed: work ahead of it may keep the thread waiting
    // until the program ends. The list then holds the changes; the item goes without them.
    std::optional<std::size_t> waiting;
    if (!path.empty() && !file.empty()) {
        WaitingRecords list(file, library);
        if (list.keepWithChanges({{path, edit}})) waiting = list.list().size();
    }
    std::lock_guard lock(state_->mutex);
    if (waiting) state_->waiting = *waiting;
    state_->queue.push_back(AddItem{path, waiting ? EditChanges{} : edit});
    state_->settings = settings;
    if (!state_->started) {
        state_->started = true;
        std::thread([s = state_] { s->run(); }).detach();
    }
    state_->wake.notify_all();
}

void LibraryFeeder::ask(Job job) {
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back(std::move(job));
    if (!state_->started) {
        state_->started = true;
        std::thread([s = state_] { s->run(); }).detach();
    }
    state_->wake.notify_all();
}

bool LibraryFeeder::waitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    return state_->idle.wait_for(lock, timeout,
                                 [this] { return state_->queue.empty() && !state_->busy; });
}

std::string LibraryFeeder::lastError() const {
    std::lock_guard lock(state_->mutex);
    return state_->lastError;
}

std::size_t LibraryFeeder::pendingCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->waitingFile.empty() ? state_->retry.size() : state_->waiting;
}

std::size_t LibraryFeeder::addCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->adds;
}

std::chrono::milliseconds LibraryFeeder::silentFor() const {
    std::lock_guard lock(state_->mutex);
    if (!state_->busy) return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - state_->lastSign);
}

std::function<void()> LibraryFeeder::aliveSignal() const {
    return [state = std::weak_ptr<State>(state_)] {
        if (const auto s = state.lock()) s->sign();
    };
}

void LibraryFeeder::setAddedHandler(std::function<void()> handler) {
    std::lock_guard lock(state_->mutex);
    state_->added = std::move(handler);
}

RecordLibrary* LibraryFeeder::State::opened(std::unique_ptr<RecordLibrary>& library,
                                            LibraryLocation& open, std::string& error) {
    LibraryLocation target;
    {
        std::lock_guard lock(mutex);
        target = where;
    }
    if (!library || !sameLocation(open, target) || !library->isOpen()) {
        library = std::make_unique<RecordLibrary>(target);
        open = target;
    }
    if (library->open()) return library.get();
    error = library->error();
    library.reset(); // opened afresh next time (a server may be back)
    return nullptr;
}

void LibraryFeeder::State::addRound(std::unique_ptr<RecordLibrary>& library, LibraryLocation& open,
                                    std::vector<std::string> fresh,
                                    std::map<std::string, EditChanges> changes) {
    LibraryLocation target;
    std::string file;
    std::vector<std::string> retried;
    std::map<std::string, EditChanges> inMemory;
    AddOptions options;
    {
        std::lock_guard lock(mutex);
        target = where;
        file = waitingFile;
        retried.swap(retry);
        inMemory.swap(retryChanges);
        options.settings = settings;
    }
    options.threads = 1;
    options.progress = [this](std::size_t, std::size_t) { sign(); };
    // What the files kept in memory changed goes before what this round's edits did.
    for (auto& [path, edit] : changes)
        addChanges(inMemory[path], edit);
    // A team library's files were written down as they came (add); one the list could not
    // take, and those kept in memory, are tried again here, with their changes. What waits
    // goes first, oldest first.
    WaitingRecords list(file, target.name());
    std::string listError;
    std::vector<WaitingRecord> fromDisk;
    if (!file.empty()) {
        std::vector<WaitingRecord> notOnDisk;
        for (const std::string& p : unitedInOrder({&retried, &fresh}))
            notOnDisk.push_back({p, inMemory.count(p) ? inMemory[p] : EditChanges{}});
        if (list.keepWithChanges(notOnDisk))
            inMemory.clear(); // the list holds them now
        else
            listError = list.error();
        fromDisk = list.records();
    }
    std::vector<std::string> diskPaths;
    for (const WaitingRecord& r : fromDisk) {
        diskPaths.push_back(r.path);
        addChanges(options.changes[r.path], r.edit);
    }
    for (const auto& [path, edit] : inMemory)
        addChanges(options.changes[path], edit);
    std::erase_if(options.changes, [](const auto& c) { return c.second.lines.empty(); });
    const std::vector<std::string> paths = unitedInOrder({&diskPaths, &retried, &fresh});

    if (library && (!sameLocation(open, target) || !library->isOpen())) library.reset();
    if (!library) {
        library = std::make_unique<RecordLibrary>(target);
        open = target;
    }
    AddSummary s = paths.empty() ? AddSummary{} : addToLibrary(*library, paths, options);
    // A library that failed is opened afresh next time (a server may be back).
    if (!s.error.empty()) library.reset();

    std::vector<std::string> keepInMemory;
    std::size_t onDisk = 0;
    if (!s.error.empty()) {
        // The changes of what waits on disk stay there; only the paths are put back (another
        // program may have sent and removed them meanwhile).
        if (!file.empty() && listError.empty() && list.keep(paths)) {
            onDisk = list.list().size();
            inMemory.clear();
        } else {
            if (!file.empty()) s.error += ". " + (listError.empty() ? list.error() : listError);
            keepInMemory = paths;
            if (keepInMemory.size() > kMaxRetries)
                keepInMemory.erase(keepInMemory.begin(),
                                   keepInMemory.end() - static_cast<std::ptrdiff_t>(kMaxRetries));
            const std::set<std::string> kept(keepInMemory.begin(), keepInMemory.end());
            std::erase_if(inMemory, [&](const auto& c) { return !kept.count(c.first); });
        }
    } else if (!file.empty()) {
        // Sent with the changes read from the list: off it (another program, or a save, may
        // have put more on it meanwhile; those stay).
        std::map<std::string, EditChanges> sentFromDisk;
        for (const WaitingRecord& r : fromDisk)
            sentFromDisk[r.path] = r.edit;
        std::vector<WaitingRecord> sent;
        for (const std::string& p : paths)
            sent.push_back({p, sentFromDisk[p]});
        if (!list.removeSent(sent)) s.error = list.error();
        onDisk = list.list().size();
        inMemory.clear();
    } else {
        inMemory.clear();
    }

    std::function<void()> handler;
    {
        std::lock_guard lock(mutex);
        lastError = s.error;
        retry.insert(retry.begin(), keepInMemory.begin(), keepInMemory.end());
        retryChanges = std::move(inMemory);
        waiting = onDisk;
        ++adds;
        handler = added;
    }
    if (handler) handler();
}

void LibraryFeeder::State::run() {
    std::unique_ptr<RecordLibrary> library;
    LibraryLocation open;
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stop || !queue.empty(); });
        if (stop) break;
        busy = true;
        lastSign = Clock::now();
        if (std::holds_alternative<AddItem>(queue.front())) {
            // Adds in a row go as one round.
            std::vector<std::string> paths;
            std::map<std::string, EditChanges> changes;
            while (!queue.empty() && std::holds_alternative<AddItem>(queue.front())) {
                AddItem& item = std::get<AddItem>(queue.front());
                // Two saves of one file in a round: its content is the last's, and so is
                // the version the round makes; it changed what both changed.
                addChanges(changes[item.path], item.edit);
                paths.push_back(std::move(item.path));
                queue.pop_front();
            }
            lock.unlock();
            addRound(library, open, std::move(paths), std::move(changes));
        } else {
            Job job = std::move(std::get<Job>(queue.front()));
            queue.pop_front();
            lock.unlock();
            std::string error;
            RecordLibrary* opened = this->opened(library, open, error);
            // A job whose library failed has it opened afresh next time.
            if (!job(opened, error) && library) library.reset();
        }
        lock.lock();
        busy = false;
        idle.notify_all();
    }
    lock.unlock();
    library.reset(); // the connection closes on the thread that opened it
    lock.lock();
    done = true;
    finished.notify_all();
}

} // namespace lumo
