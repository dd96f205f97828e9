/*
 * Puts the record library behind a queue, so that a slow server does not hold up the window. Adds
 * and questions go to the feeder, and their results are posted through the mailbox to the thread
 * that made this object; the maps and counters here have no lock and rely on being used on that
 * thread alone. One counter rises with the adds handed over and one with each new library setting,
 * and a history answer carries both values from when it was asked, which shows whether it still
 * holds. setUrl has to find a location first: until then adds are dropped and questions are
 * answered with nullopt.
 */
#include "app/AppLibrary.h"

#include "app/settings/LibraryRatings.h"
#include "app/settings/RatingLibrary.h"
#include "core/LoginName.h"
#include "core/TextEncoding.h"
#include "library/WaitingRecords.h"
#include "records/luTest.h"

#include <QObject>
#include <QTimer>

namespace lumo {
namespace {

// Answers kept for the CTs asked about; past this many the oldest knowledge is dropped.
constexpr std::size_t kMaxAnswers = 200;

} // namespace

// Always queues and never runs the call at once, even from the window's own thread, so a caller
// can finish its bookkeeping before its answer arrives.
void AppLibrary::Mailbox::post(std::function<void()> call) {
    std::lock_guard lock(mutex);
    // The lock is held across the test and the hand-over, so the destructor cannot clear target
    // between them.
    if (target) QMetaObject::invokeMethod(target, std::move(call), Qt::QueuedConnection);
}

// The receiver is a plain QObject that gives queued calls and the timer a thread to run on.
AppLibrary::AppLibrary()
    : mailbox_(std::make_shared<Mailbox>()), receiver_(std::make_unique<QObject>()) {
    mailbox_->target = receiver_.get();
    watchdog_ = new QTimer(receiver_.get());
    watchdog_->setInterval(500);
    QObject::connect(watchdog_, &QTimer::timeout, receiver_.get(), [this] { watch(); });
    // The handler holds the mailbox by shared pointer, so it can still post while this object goes
    // away. It uses this only inside the posted call, which does not run once the receiver is
    // gone.
    feeder_.setAddedHandler([box = mailbox_, this] { box->post([this] { afterAdd(); }); });
}

AppLibrary::~AppLibrary() {
    // Nothing the library's thread posts from now on reaches this object.
    std::lock_guard lock(mailbox_->mutex);
    mailbox_->target = nullptr;
}

// Replaces the library and forgets all that was known of the one before. Callers already waiting
// for a rating are still answered, because their question holds its own list of them.
void AppLibrary::setUrl(const std::string& url, std::chrono::milliseconds timeout) {
    const LibraryLocationParse parsed = parseLibraryUrl(url);
    where_ = parsed.location;
    if (where_) where_->statementTimeout = timeout;
    urlError_ = parsed.error;
    if (where_) {
        const bool team = where_->engine == LibraryEngine::PostgreSQL;
        feeder_.setLocation(*where_, team ? defaultWaitingRecordsFile() : std::string());
        watchdog_->start();
    }
    answers_.clear();
    // Clearing this lets a CT be asked about again at once, even if the earlier library still owes
    // an answer for it.
    asking_.clear();
    ratingQuestions_.clear();
    ++generation_;
    // Sets the starting point for afterAdd, so that a change of setting is not reported as the
    // team library having taken its records.
    lastWaiting_ = waitingCount();
    if (waitingNote) waitingNote(lastWaiting_ ? waitingRecordsText(lastWaiting_) : std::string());
}

void AppLibrary::sendWaiting(const RecordSettings& settings) {
    if (where_ && where_->engine == LibraryEngine::PostgreSQL && feeder_.pendingCount()) {
        // Waiting records may change a CT's history, so the answers known so far count as stale
        // from here. The empty path on the next line names no new record.
        ++handedAdds_;
        feeder_.add({}, settings);
    }
}

void AppLibrary::add(const std::string& path, const RecordSettings& settings,
                     const EditChanges& edit) {
    if (!where_ || path.empty()) return;
    ++handedAdds_;
    feeder_.add(path, settings, edit);
}

// Hands over the whole list as one job of the feeder. progress and done run through the mailbox,
// while aborted is passed on to the adding code.
void AppLibrary::addFiles(std::vector<std::string> paths, const RecordSettings& settings,
                          std::function<bool()> aborted,
                          std::function<void(std::size_t, std::size_t)> progress,
                          std::function<void(const AddSummary&)> done) {
    if (!where_) {
        AddSummary s;
        s.error = urlError_;
        mailbox_->post([done, s] { done(s); });
        return;
    }
    ++handedAdds_; // the answers about CTs may change
    ++folderAdds_;
    // Wrapped only after the early return above, so folderAdds_ is lowered just for the adds that
    // raised it. It goes down before done runs, which may start another add.
    done = [this, done = std::move(done)](const AddSummary& s) {
        --folderAdds_;
        done(s);
        if (changed) changed();
    };
    feeder_.ask([paths = std::move(paths), settings, aborted = std::move(aborted),
                 progress = std::move(progress), done = std::move(done), box = mailbox_,
                 alive = feeder_.aliveSignal()](RecordLibrary* library, const std::string& error) {
        AddSummary s;
        if (!library) {
            s.error = error;
        } else {
            AddOptions options;
            options.settings = settings;
            options.aborted = aborted;
            options.progress = [&](std::size_t n, std::size_t total) {
                // One job can run far longer than the not-answering limit, so each progress step
                // counts as a sign of life.
                alive();
                box->post([progress, n, total] { progress(n, total); });
            };
            s = addToLibrary(*library, paths, options);
        }
        box->post([done, s] { done(s); });
        return s.error.empty();
    });
}

std::size_t AppLibrary::waitingCount() const {
    return where_ && where_->engine == LibraryEngine::PostgreSQL ? feeder_.pendingCount() : 0;
}

std::string AppLibrary::name() const {
    return where_ ? where_->name() : std::string();
}

// Returns at once with the last known answer, asking in the background when that answer is stale.
// If an answer was stored at 3 adds and a fourth is handed over, the old answer is returned and
// one question goes out for the CT at 4. A CT without a serial number is never asked about.
bool AppLibrary::hasHistory(const luTest& record) {
    const std::string manufacturer = trimmedText(codePageToUtf8(record.manufacturer));
    const std::string serial = trimmedText(codePageToUtf8(record.serialnumber));
    if (serial.empty() || !where_) return false;
    // The line break keeps the two parts apart: "AB" with "C" and "A" with "BC" give different
    // keys.
    const std::string ct = manufacturer + '\n' + serial;
    const std::size_t adds = handedAdds_;
    const auto known = answers_.find(ct);
    const bool answer = known != answers_.end() && known->second.history;
    if (known != answers_.end() && known->second.adds == adds) return answer;
    if (!asking_.insert({ct, adds}).second) return answer; // asked already
    ask<int>(
        [manufacturer, serial](RecordLibrary& library) {
            return library.recordCount(manufacturer, serial);
        },
        [this, ct, adds, generation = generation_](std::optional<int> count, const std::string&) {
            // This comes before the erase because asking_ may by now hold the same pair for the
            // new library.
            if (generation != generation_) return;
            asking_.erase({ct, adds});
            // The whole map is emptied, not one entry, and then this answer goes in, so it holds
            // 200 at most.
            if (answers_.size() >= kMaxAnswers) answers_.clear();
            // A library that cannot say is no history; it is asked again after an add. One
            // record is enough: a CT tested for the first time has its sister units to be
            // compared with, and its history starts with it.
            answers_[ct] = {adds, count && *count >= 1};
            // Usually leads to hasHistory being called again; the answer is stored by then, so
            // that call does not ask anew.
            if (changed) changed();
        });
    return answer;
}

void AppLibrary::importRatings() {
    if (ratingsImported_ == generation_) return;
    // Marked before the answer is in, so that further questions do not queue a second import. A
    // failure sets it back to -1, which no generation equals.
    ratingsImported_ = generation_;
    // Queued before the question that needs it: the feeder answers in order.
    ask<std::string>(
        [](RecordLibrary& library) {
            return std::optional<std::string>(
                importRatingsFile(library, RatingLibrary::defaultPath()));
        },
        [this, generation = generation_](std::optional<std::string> why, const std::string&) {
            if (generation != generation_) return;
            // Not reached: taken in with the next question.
            if (!why) ratingsImported_ = -1;
            if (why && !why->empty() && status) status(*why);
        });
}

// The answer's outer optional is empty when the library failed, with the reason in the text; the
// inner one is empty when the library answered that it keeps no rating.
void AppLibrary::askRating(
    const std::string& manufacturer, const std::string& serial,
    std::function<void(std::optional<std::optional<KeptRating>>, const std::string&)> answer) {
    importRatings();
    const std::string ct = manufacturer + '\n' + serial;
    if (const auto asked = ratingQuestions_.find(ct); asked != ratingQuestions_.end()) {
        asked->second->push_back(std::move(answer));
        return;
    }
    // Shared by the map and the question, so these callers are still answered after changeRating
    // or setUrl clears the map.
    auto waiting = std::make_shared<RatingAnswers>();
    waiting->push_back(std::move(answer));
    ratingQuestions_[ct] = waiting;
    ask<std::optional<KeptRating>>(
        [manufacturer, serial](RecordLibrary& library) {
            return RatingStore(library).find(manufacturer, serial);
        },
        [this, ct, waiting](std::optional<std::optional<KeptRating>> kept,
                            const std::string& error) {
            // A question asked from here on is a new one.
            const auto asked = ratingQuestions_.find(ct);
            // The entry may belong to a newer question about the same CT, which must stay.
            // Removing ours before the calls below also keeps a callback that asks again from
            // growing the list being walked.
            if (asked != ratingQuestions_.end() && asked->second == waiting)
                ratingQuestions_.erase(asked);
            for (const auto& each : *waiting)
                each(kept, error);
        });
}

void AppLibrary::askChosenRatings(
    const std::vector<std::string>& files, const RecordSettings& settings,
    std::function<void(std::optional<ChosenRatings>, const std::string&)> answer) {
    importRatings();
    ask<ChosenRatings>(
        [files, settings](RecordLibrary& library) {
            return ratingsOfFiles(library, files, settings);
        },
        std::move(answer));
}

void AppLibrary::changeRating(const std::string& manufacturer, const std::string& serial,
                              std::optional<CtRating> rating,
                              std::function<void(bool, const std::string&)> answer) {
    // The answers under way may be from before the change.
    ratingQuestions_.clear();
    // Queued ahead of the change, so the ratings file is taken in before the user's choice is
    // stored.
    importRatings();
    ask<bool>(
        [manufacturer, serial, rating](RecordLibrary& library) -> std::optional<bool> {
            RatingStore store(library);
            if (rating) {
                // Returning nullopt, not false, makes ask fetch the library's error text for the
                // answer.
                if (!store.set(manufacturer, serial, *rating, loginName())) return std::nullopt;
                return true;
            }
            const auto cleared = store.clear(manufacturer, serial);
            if (!cleared) return std::nullopt;
            return true;
        },
        [answer = std::move(answer)](std::optional<bool> done, const std::string& error) {
            answer(done.has_value(), error);
        });
}

// Runs every 500 ms. With a limit of 4000 ms the message comes about 4 to 4.5 seconds after the
// last sign, and notAnswering_ holds it back until the library has been heard from again.
void AppLibrary::watch() {
    const bool silent = folderAdds_ == 0 && feeder_.silentFor() >= notAnsweringAfter_;
    if (silent && !notAnswering_ && status) {
        const bool team = where_ && where_->engine == LibraryEngine::PostgreSQL;
        status(std::string(team ? "The team library" : "The record library") +
               " is not answering (" + name() + ")");
    }
    notAnswering_ = silent;
}

// Runs on the window's thread after the feeder reports an add. Going from 2 waiting records to 0
// gives the status message; 2 to 1 only renews the note, and 0 to 0 says nothing in the status
// bar.
void AppLibrary::afterAdd() {
    const std::size_t waiting = waitingCount();
    if (waitingNote) waitingNote(waiting ? waitingRecordsText(waiting) : std::string());
    if (status && !waiting && lastWaiting_)
        status("The team library took the records that waited for it");
    lastWaiting_ = waiting;
    if (changed) changed();
}

} // namespace lumo
