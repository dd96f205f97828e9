/*
 * Turns a record's manufacturer and serial number into a line of outliers through the library's
 * sister units, for one record or a list of files. The list form leaves the files to flagsOfFiles
 * and gives it the single form as its callback.
 */
#include "app/SisterFlag.h"

#include "app/HistoryFlag.h"
#include "core/TextEncoding.h"
#include "library/RecordLibrary.h"
#include "library/SisterUnits.h"
#include "records/luTest.h"

namespace lumo {

std::string sisterFlag(RecordLibrary& library, const luTest& record, const std::string& file) {
    std::string error; // a record the library does not hold has no flag, as a failure has none
    // The record holds these texts in a code page; the lookup gets them as trimmed UTF-8.
    const auto units =
        readSisterUnits(library, trimmedText(codePageToUtf8(record.manufacturer)),
                        trimmedText(codePageToUtf8(record.serialnumber)), error, file);
    return units ? sisterOutlierText(*units) : std::string();
}

std::map<std::string, std::string> sisterFlags(RecordLibrary& library,
                                               const std::vector<std::string>& files,
                                               const RecordSettings& settings) {
    return flagsOfFiles(files, settings, [&library](const luTest& record, const std::string& file) {
        return sisterFlag(library, record, file);
    });
}

} // namespace lumo
