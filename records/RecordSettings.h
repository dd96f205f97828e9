#pragma once
// The settings a record takes when it is reset, decoded or loaded: the report tap order,
// the date format of the decoded test date and the mains frequency. A plain value: the
// application builds it from its settings, lumo-cli and the tests make their own, and each
// reset, decode and load is handed the one it should use. The defaults are those of an
// empty profile.

#include "records/TapNames.h"

#include <string>

namespace lumo {

struct RecordSettings {
    std::string tapOrder = defaultTapOrder(); // comma-separated tap names, copied on reset
    int dateFormat = 0;                       // 0 US (month/day/year), 1 EU (day/month/year)
    int frequency = 0; // 0 = 60 Hz, nonzero = 50 Hz; given to binary and image files
    bool operator==(const RecordSettings&) const = default;
};

} // namespace lumo
