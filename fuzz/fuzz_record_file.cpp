// Record file bytes of any kind (binary, device image, legacy text): load, then save again.
#include "records/luTest.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::luTest record;
    if (record.loadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size),
                             "fuzz.test", lumo::RecordSettings{})) {
        const std::string again = record.fileBytes();
        lumo::luTest back;
        back.loadFromBytes(again, "fuzz.test", lumo::RecordSettings{});
    }
    return 0;
}
