/*
 * Words how strongly a record's tests changed within its CT's history, for one record or a list of
 * files. historyFlags goes through flagsOfFiles, which loads each file and hands the record to
 * historyFlag. An empty text means no flag, and such a file gets no entry in the map.
 */
#include "app/HistoryFlag.h"

#include "core/AtomicFile.h"
#include "core/TextEncoding.h"
#include "library/CtHistory.h"
#include "library/RecordLibrary.h"
#include "records/luTest.h"

#include <algorithm>

namespace lumo {

std::string historyFlag(RecordLibrary& library, const luTest& record, const std::string& file) {
    const auto records =
        library.history(codePageToUtf8(record.manufacturer), codePageToUtf8(record.serialnumber));
    // A lone record has no other to be compared with, so it gets no flag.
    if (!records || records->size() < 2) return {};
    const auto limits = library.limits();
    if (!limits) return {};
    // The record by its path in the library, else by its content (a copy elsewhere).
    const auto at = historyRecordOfFile(*records, file);
    if (!at) return {};
    const CtHistory history = ctHistory(*records, *limits);
    ChangeLevel level = ChangeLevel::None;
    // The highest level among the record's tests wins. The index found in records is used on
    // history.records, so both must keep the same order.
    for (const HistoryTest& t : history.records[*at].tests)
        if (t.change) level = std::max(level, t.change->level);
    return changeLevelText(level);
}

std::map<std::string, std::string> historyFlags(RecordLibrary& library,
                                                const std::vector<std::string>& files,
                                                const RecordSettings& settings) {
    return flagsOfFiles(files, settings, [&library](const luTest& record, const std::string& file) {
        return historyFlag(library, record, file);
    });
}

std::map<std::string, std::string> flagsOfFiles(
    const std::vector<std::string>& files, const RecordSettings& settings,
    const std::function<std::string(const luTest& record, const std::string& file)>& flagOf) {
    std::map<std::string, std::string> flags;
    for (const std::string& file : files) {
        std::string why;
        const auto bytes = readWholeFile(file, kMaxReadBytes, why);
        luTest record;
        // A file that does not load is passed over and the rest go on, so its absence from the map
        // looks the same as having no flag.
        if (!bytes || !record.loadFromBytes(*bytes, file, settings)) continue;
        if (std::string flag = flagOf(record, file); !flag.empty()) flags[file] = std::move(flag);
    }
    return flags;
}

} // namespace lumo
