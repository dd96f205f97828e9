// Plan file bytes: load, then encode the plan again.
#include "records/luTestPlan.h"

#include <array>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::luTestPlan plan;
    if (plan.loadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size))) {
        std::array<std::uint8_t, 1024> image{};
        plan.encode(image);
    }
    return 0;
}
