#include "app/ChosenRatings.h"

#include "app/AppLibrary.h"
#include "core/AtomicFile.h"
#include "core/TextEncoding.h"
#include "library/RatingStore.h"
#include "library/RecordLibrary.h"
#include "records/CtIdentity.h"
#include "records/luTest.h"

#include <QElapsedTimer>
#include <QThread>

#include <memory>
#include <set>

namespace lumo {

std::string chosenRatingKey(const luTest& record) {
    const std::string serial = codePageToUtf8(trimmedText(record.serialnumber));
    if (serial.empty()) return {};
    return ctKey(codePageToUtf8(trimmedText(record.manufacturer))) + '\n' + ctKey(serial);
}

std::optional<ChosenRatings> ratingsOfFiles(RecordLibrary& library,
                                            const std::vector<std::string>& files,
                                            const RecordSettings& settings) {
    ChosenRatings ratings;
    std::set<std::string> asked;
    RatingStore store(library);
    for (const std::string& file : files) {
        std::string why;
        const auto bytes = readWholeFile(file, kMaxReadBytes, why);
        luTest record;
        if (!bytes || !record.loadFromBytes(*bytes, file, settings)) continue;
        const std::string key = chosenRatingKey(record);
        if (key.empty() || !asked.insert(key).second) continue;
        const auto kept = store.find(codePageToUtf8(trimmedText(record.manufacturer)),
                                     codePageToUtf8(trimmedText(record.serialnumber)));
        // A library that failed one CT fails the rest: the batch goes without ratings.
        if (!kept) return std::nullopt;
        if (*kept) ratings[key] = (*kept)->rating;
    }
    return ratings;
}

ChosenRatings waitForRatings(AppLibrary& library, const std::vector<std::string>& files,
                             const RecordSettings& settings, const std::function<bool()>& aborted,
                             std::string& error) {
    // The answer may come after the wait is given up (Abort, a library not answering), so it
    // lands in a state both sides keep.
    struct Answer {
        bool in = false;
        ChosenRatings ratings;
        std::string error;
    };
    auto answer = std::make_shared<Answer>();
    library.askChosenRatings(
        files, settings, [answer](std::optional<ChosenRatings> ratings, const std::string& why) {
            if (ratings)
                answer->ratings = std::move(*ratings);
            else
                answer->error = why.empty() ? "the record library did not answer" : why;
            answer->in = true;
        });
    // The library's own deadline ends a statement that gets no answer; the window gives it
    // the time it takes to say so on top.
    const auto limit =
        (library.location() ? library.location()->statementTimeout : std::chrono::milliseconds(0)) +
        library.notAnsweringAfter();
    QElapsedTimer waited;
    waited.start();
    bool stopped = false;
    while (!answer->in && !(stopped = aborted()) && waited.elapsed() < limit.count())
        QThread::msleep(20);
    error.clear();
    if (answer->in)
        error = answer->error;
    else if (!stopped)
        error = "the record library " + library.name() + " is not answering";
    return answer->ratings;
}

std::function<std::optional<RatedReading>(const luTest&)> assessorOf(ChosenRatings ratings) {
    return [ratings = std::move(ratings)](const luTest& record) -> std::optional<RatedReading> {
        const auto kept = ratings.find(chosenRatingKey(record));
        if (kept == ratings.end()) return std::nullopt;
        return readAgainstRating(record, kept->second);
    };
}

} // namespace lumo
