/*
 * Asks the library once for a batch's ratings and gives the batch a map it can read without the
 * library. The key made from a record's manufacturer and serial number joins the two halves:
 * ratingsOfFiles stores a rating under it and the function from assessorOf looks it up by it.
 */
#include "app/ChosenRatings.h"

#include "app/AppLibrary.h"
#include "app/LibraryWait.h"
#include "core/AtomicFile.h"
#include "core/TextEncoding.h"
#include "library/RatingStore.h"
#include "library/RecordLibrary.h"
#include "records/CtIdentity.h"
#include "records/luTest.h"

#include <set>

namespace lumo {

std::string chosenRatingKey(const luTest& record) {
    const std::string serial = codePageToUtf8(trimmedText(record.serialnumber));
    if (serial.empty()) return {};
    // The newline keeps the two parts apart, so maker AB with serial C does not share a key with
    // maker A and serial BC.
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
        // insert gives false for a key already asked, so ten files of one CT cost one lookup,
        // whether or not it has a rating.
        if (key.empty() || !asked.insert(key).second) continue;
        const auto kept = store.find(codePageToUtf8(trimmedText(record.manufacturer)),
                                     codePageToUtf8(trimmedText(record.serialnumber)));
        // A library that failed one CT fails the rest: the batch goes without ratings.
        if (!kept) return std::nullopt;
        // find answers in two layers: an empty outer value is a failed read, an empty inner one a
        // CT without a rating.
        if (*kept) ratings[key] = (*kept)->rating;
    }
    return ratings;
}

ChosenRatings waitForRatings(AppLibrary& library, const std::vector<std::string>& files,
                             const RecordSettings& settings, const std::function<bool()>& aborted,
                             std::string& error) {
    return waitForLibrary<ChosenRatings>(
        library, [&](auto answer) { library.askChosenRatings(files, settings, std::move(answer)); },
        aborted, error);
}

std::function<std::optional<RatedReading>(const luTest&)> assessorOf(ChosenRatings ratings) {
    return [ratings = std::move(ratings)](const luTest& record) -> std::optional<RatedReading> {
        const auto kept = ratings.find(chosenRatingKey(record));
        if (kept == ratings.end()) return std::nullopt;
        return readAgainstRating(record, kept->second);
    };
}

} // namespace lumo
