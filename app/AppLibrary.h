#pragma once
// The record library as the application uses it. Records it saves, downloads, runs or opens
// go to the feeder, and so do the window's questions (does the shown record's CT have a
// history, the CT History itself, the Open Test search): the window never waits on the
// library. Answers come back on the window's thread; a command whose answer is not in yet is
// enabled by the last one known. A library whose work goes without an answer for a few
// seconds is named in the status bar as not answering, once; files a team library did not
// take wait on disk, and the status bar says how many.

#include "app/ChosenRatings.h"
#include "app/LibraryFeeder.h"
#include "library/LibraryIndexer.h"
#include "library/LibraryLocation.h"
#include "library/RatingStore.h"
#include "library/RecordLibrary.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QObject;
class QTimer;

namespace lumo {

class luTest;

class AppLibrary {
  public:
    AppLibrary();
    ~AppLibrary();
    AppLibrary(const AppLibrary&) = delete;
    AppLibrary& operator=(const AppLibrary&) = delete;

    // url: the Application Setup setting; empty for the file on this PC. A URL that does not
    // read leaves the library unset (every add and question then fails with its message).
    // timeout: how long one statement may wait for a server's answer.
    void setUrl(const std::string& url,
                std::chrono::milliseconds timeout = kDefaultStatementTimeout);
    // Sends the records that wait for the team library (start-up, a new setting).
    void sendWaiting(const RecordSettings& settings);

    // Queues a record file saved or opened, to be decoded with these settings; edit, what an
    // edit changed (RecordChanges.h), goes with the version of the content it made.
    void add(const std::string& path, const RecordSettings& settings, const EditChanges& edit = {});

    // Whether the record's CT has a record in the library, as last known (false
    // for a CT not known yet). The library is asked again after an add or for another CT;
    // changed is called when its answer is in.
    bool hasHistory(const luTest& record);

    // Runs query on the library's thread; answer gets, on the window's thread, its result or
    // nullopt with the reason the library could not give it.
    template <class T>
    void ask(std::function<std::optional<T>(RecordLibrary&)> query,
             std::function<void(std::optional<T>, const std::string& error)> answer);

    // Adds the files and folder trees (searched recursively) on the library's thread, on every
    // core; progress (files handled, files to read) and then the summary come on the window's
    // thread. aborted is asked between batches.
    void addFiles(std::vector<std::string> paths, const RecordSettings& settings,
                  std::function<bool()> aborted,
                  std::function<void(std::size_t done, std::size_t total)> progress,
                  std::function<void(const AddSummary&)> done);

    // Records waiting for the team library (on disk), as the last add found them.
    std::size_t waitingCount() const;
    // The library's name as messages give it; empty when the setting does not read.
    std::string name() const;
    std::string error() const { return urlError_; }
    // The library of the setting; empty when it does not read.
    const std::optional<LibraryLocation>& location() const { return where_; }

    // The rating the library keeps for a CT (UTF-8, trimmed), asked on its thread; this PC's
    // ratings file (ct-ratings.json) is taken into each library once before its first answer.
    // A question about a CT already asked about and not answered yet waits for that answer
    // (the shown record and its automatic export ask together), unless a rating was changed
    // since it was asked.
    void askRating(
        const std::string& manufacturer, const std::string& serial,
        std::function<void(std::optional<std::optional<KeptRating>>, const std::string& error)>
            answer);
    // The ratings the library keeps for the CTs of record files (read with settings on its
    // thread), in one question, asked after this PC's ratings file was taken in as for
    // askRating; answer gets nullopt with the reason when the library could not give them.
    void askChosenRatings(
        const std::vector<std::string>& files, const RecordSettings& settings,
        std::function<void(std::optional<ChosenRatings>, const std::string& error)> answer);
    // Keeps rating for the CT in the library as set by this PC's user, or forgets the CT's
    // rating when it is empty; answer gets the rating as kept (nullopt after a clear, or on a
    // failure with its reason).
    void changeRating(const std::string& manufacturer, const std::string& serial,
                      std::optional<CtRating> rating,
                      std::function<void(bool done, const std::string& error)> answer);

    // Called on the window's thread: a text for the status bar, and after an answer that may
    // change a command's state.
    std::function<void(const std::string& text)> status;
    std::function<void()> changed;
    // The records waiting for the team library, for a pane of its own: "2 records wait for
    // the team library (server not reachable)", or empty when none waits.
    std::function<void(const std::string& text)> waitingNote;

    LibraryFeeder& feeder() { return feeder_; }

    // After this long without a sign from the library, the status bar says it is not answering.
    static constexpr int kNotAnsweringMs = 4000;
    // The same, for this library (kNotAnsweringMs unless set: the tests of a library that does
    // not answer shorten it).
    std::chrono::milliseconds notAnsweringAfter() const { return notAnsweringAfter_; }
    void setNotAnsweringAfter(std::chrono::milliseconds after) { notAnsweringAfter_ = after; }

  private:
    // Queued calls onto the window's thread, dropped once the application is gone.
    struct Mailbox {
        std::mutex mutex;
        QObject* target = nullptr;
        void post(std::function<void()> call);
    };
    void watch();
    void afterAdd();

    std::optional<LibraryLocation> where_;
    std::string urlError_;
    std::shared_ptr<Mailbox> mailbox_;
    std::unique_ptr<QObject> receiver_;
    QTimer* watchdog_ = nullptr;
    std::chrono::milliseconds notAnsweringAfter_{kNotAnsweringMs};
    bool notAnswering_ = false;
    std::size_t lastWaiting_ = 0;
    // hasHistory's answers by CT, with the count of adds handed over when each was asked.
    struct Answer {
        std::size_t adds = 0;
        bool history = false;
    };
    std::map<std::string, Answer> answers_;
    // Adds handed to the feeder: a question asked after one is answered after it.
    std::size_t handedAdds_ = 0;
    std::set<std::pair<std::string, std::size_t>> asking_;
    // Counts the settings: an answer from the library of an earlier setting is not kept.
    int generation_ = 0;
    // The rating questions under way, by CT, with everyone waiting for each answer.
    using RatingAnswers = std::vector<
        std::function<void(std::optional<std::optional<KeptRating>>, const std::string&)>>;
    std::map<std::string, std::shared_ptr<RatingAnswers>> ratingQuestions_;
    // The setting whose library was given this PC's ratings file (-1: none yet).
    int ratingsImported_ = -1;
    void importRatings();
    // Folder adds under way: their walk through a folder tree gives no sign of the library
    // for a while, and their own dialog shows how they go.
    int folderAdds_ = 0;
    LibraryFeeder feeder_;
};

template <class T>
void AppLibrary::ask(std::function<std::optional<T>(RecordLibrary&)> query,
                     std::function<void(std::optional<T>, const std::string& error)> answer) {
    if (!where_) {
        mailbox_->post([answer, error = urlError_] { answer(std::nullopt, error); });
        return;
    }
    feeder_.ask([query = std::move(query), answer = std::move(answer),
                 box = mailbox_](RecordLibrary* library, const std::string& error) {
        std::optional<T> result;
        std::string why = error;
        if (library) {
            result = query(*library);
            if (!result) why = library->error();
        }
        const bool worked = !library || result.has_value();
        box->post([answer, result = std::move(result), why] { answer(result, why); });
        return worked;
    });
}

} // namespace lumo
