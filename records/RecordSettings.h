#pragma once
// The settings a record takes when it is reset, decoded or loaded: the report tap order,
// the date format of the decoded test date and the mains frequency. The application's
// settings object fills this at start-up and after the Setup dialog; until then the
// defaults of an empty profile apply.

#include <string>

namespace lumo {

struct RecordSettings {
    std::string tapOrder; // comma-separated tap names, copied into every record on reset
    int dateFormat = 0;   // 0 US (month/day/year), 1 EU (day/month/year)
    int frequency = 0;    // 0 = 60 Hz, nonzero = 50 Hz; given to binary and image files
};

// The process-wide values. Single-threaded use, like the rest of the record model.
RecordSettings& recordSettings();

} // namespace lumo
