// Device record text in both modes.
#include "records/luTest.h"

#include <cstdint>
#include <string_view>

// Parses the same bytes twice into one record, the flag false and then true, so the second pass
// meets an already used record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    lumo::luTest record;
    record.parseDeviceText(text, false, lumo::RecordSettings{});
    record.parseDeviceText(text, true, lumo::RecordSettings{});
    return 0;
}
