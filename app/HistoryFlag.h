#pragma once
// What a CT's history in the record library says of one of its records, in a word for the
// job report's table: "investigate" when a test changed past the library's limits since the
// CT's first record (the baseline), "watch" past half of them, nothing otherwise, for a CT the
// library does not know, or a record it does not hold. The window and lumo-cli share it.

#include "records/RecordSettings.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lumo {

class RecordLibrary;
class luTest;

// The flag of the record read from file (the library finds it by its path).
std::string historyFlag(RecordLibrary& library, const luTest& record, const std::string& file);

// The flags of record files, read with settings; files without a flag are left out. A file
// that cannot be read has none: the job report names it.
std::map<std::string, std::string> historyFlags(RecordLibrary& library,
                                                const std::vector<std::string>& files,
                                                const RecordSettings& settings);

// The flags flagOf gives the record files, read with settings; files without a flag are left
// out, and so is a file that cannot be read (the job report names it).
std::map<std::string, std::string> flagsOfFiles(
    const std::vector<std::string>& files, const RecordSettings& settings,
    const std::function<std::string(const luTest& record, const std::string& file)>& flagOf);

} // namespace lumo
