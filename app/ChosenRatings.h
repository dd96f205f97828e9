#pragma once
// The CT ratings of records chosen for a batch (Job Report, Export Selected), asked of the
// record library's thread in one question before the batch: the records are then assessed
// from the answer, and no statement runs on the window's thread or on a batch worker.

#include "records/Accuracy.h"
#include "records/CtRating.h"
#include "records/RecordSettings.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

class AppLibrary;
class RecordLibrary;
class luTest;

// The ratings the library keeps, by chosenRatingKey; a CT without one is not in it.
using ChosenRatings = std::map<std::string, CtRating>;

// The record's CT as the ratings are keyed (its identity's key); empty without a serial number.
std::string chosenRatingKey(const luTest& record);

// The ratings of the CTs of the record files, read with settings, on the library's thread; a
// file that cannot be read has none. nullopt when the library failed (its error() says why).
std::optional<ChosenRatings> ratingsOfFiles(RecordLibrary& library,
                                            const std::vector<std::string>& files,
                                            const RecordSettings& settings);

// Asks the library's thread for the files' ratings and waits for the answer while aborted()
// (which keeps the window's events going) says no, and no longer than the library's statement
// deadline and the time it is given to say it is not answering. error: why there are none
// (empty when the answer came, or when aborted).
ChosenRatings waitForRatings(AppLibrary& library, const std::vector<std::string>& files,
                             const RecordSettings& settings, const std::function<bool()>& aborted,
                             std::string& error);

// How a batch command asks for the ratings (waitForRatings on the window's library).
using RatingsQuestion = std::function<ChosenRatings(
    const std::vector<std::string>& files, const RecordSettings& settings,
    const std::function<bool()>& aborted, std::string& error)>;

// Reads a record against its CT's rating from ratings; nothing for a CT without one.
std::function<std::optional<RatedReading>(const luTest& record)> assessorOf(ChosenRatings ratings);

} // namespace lumo
