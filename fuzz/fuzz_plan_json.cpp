// Plan JSON for "lumo-cli plan make": read it, and when it reads as a plan, the JSON that plan
// gives must read back to the same plan image.
#include "records/PlanJson.h"
#include "records/luTestPlan.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::luTestPlan plan;
    std::string error;
    if (!lumo::planFromJson(std::string_view(reinterpret_cast<const char*>(data), size), plan,
                            error))
        return 0;
    lumo::luTestPlan again;
    if (!lumo::planFromJson(lumo::planFieldsJson(plan).dump(), again, error)) __builtin_trap();
    std::array<std::uint8_t, lumo::kPlanImageMax> a{}, b{};
    plan.encode(a);
    again.encode(b);
    if (a != b || plan.nPlanType != again.nPlanType) __builtin_trap();
    return 0;
}
