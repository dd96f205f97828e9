#include "app/settings/LibraryRatings.h"

#include "app/settings/RatingLibrary.h"
#include "core/LoginName.h"
#include "core/TextEncoding.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lumo {

std::string importRatingsFile(RecordLibrary& library, const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return {};
    RatingLibrary file(path);
    if (!file.load()) return file.error() + " Its ratings were not taken into the record library.";
    std::vector<KeptRating> ratings;
    const std::string when =
        utcTimeText(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
    for (const RatingLibrary::Entry& e : file.entries()) {
        // A key no record can hold matches no record: it stays in the file only.
        if (e.keptAsWritten) continue;
        ratings.push_back({codePageToUtf8(e.manufacturer), codePageToUtf8(e.serial), e.rating, when,
                           loginName()});
    }
    RatingStore store(library);
    if (!store.importOnce(library.host() + ":" + path, ratings)) return library.error();
    return {};
}

RatingLookup libraryRatingFor(RecordLibrary& library, const luTest& record) {
    if (trimmedText(record.serialnumber).empty()) return {std::nullopt, kNoSerialMessage};
    RatingStore store(library);
    const std::string manufacturer = codePageToUtf8(trimmedText(record.manufacturer));
    const std::string serial = codePageToUtf8(trimmedText(record.serialnumber));
    const auto found = store.find(manufacturer, serial);
    if (!found) return {std::nullopt, library.error()};
    if (*found) return {(*found)->rating, {}};
    return {std::nullopt, "No CT rating is kept for manufacturer \"" + manufacturer +
                              "\", serial number \"" + serial + "\"."};
}

namespace {

std::optional<RatedReading> assessAgainstKept(RecordLibrary& library, const luTest& record) {
    const RatingLookup found = libraryRatingFor(library, record);
    if (!found.rating) return std::nullopt;
    return readAgainstRating(record, *found.rating);
}

} // namespace

std::function<std::optional<RatedReading>(const luTest&)> libraryAssessor(const std::string& url) {
    const LibraryLocationParse where = parseLibraryUrl(url);
    if (!where.location) return [](const luTest&) { return std::optional<RatedReading>(); };
    return libraryAssessor(*where.location);
}

std::function<std::optional<RatedReading>(const luTest&)>
libraryAssessor(const LibraryLocation& where) {
    // A batch assesses many records, on several threads at once: the ratings file is looked at
    // before the first of them, not read (and written into the library) again for every one.
    auto imported = std::make_shared<std::once_flag>();
    // Each worker thread keeps one connection for this assessor while both last, instead of
    // one a record; it is made, used and closed on that thread (Qt SQL's rule). The thread
    // that made the assessor (the application's, as a rule) opens one a call: a connection
    // kept there would be closed only at the program's exit, after Qt is gone.
    auto alive = std::make_shared<char>();
    const std::thread::id maker = std::this_thread::get_id();
    return [where, imported, alive, maker](const luTest& record) {
        struct Kept {
            std::weak_ptr<char> assessor;
            std::unique_ptr<RecordLibrary> library;
        };
        thread_local std::vector<Kept> kept;
        // The connections of assessors gone are closed here, on their thread.
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [](const Kept& k) { return k.assessor.expired(); }),
                   kept.end());
        const bool worker = std::this_thread::get_id() != maker;
        std::unique_ptr<RecordLibrary> once;
        RecordLibrary* library = nullptr;
        if (worker) {
            auto at = std::find_if(kept.begin(), kept.end(),
                                   [&](const Kept& k) { return k.assessor.lock() == alive; });
            if (at == kept.end())
                at = kept.insert(kept.end(), {alive, std::make_unique<RecordLibrary>(where)});
            library = at->library.get();
        } else {
            once = std::make_unique<RecordLibrary>(where);
            library = once.get();
        }
        // Open already, this checks the SQLite file is still the one opened; a server
        // connection that failed is made again.
        if (!library->open()) return std::optional<RatedReading>();
        std::call_once(*imported,
                       [&] { importRatingsFile(*library, RatingLibrary::defaultPath()); });
        return assessAgainstKept(*library, record);
    };
}

} // namespace lumo
