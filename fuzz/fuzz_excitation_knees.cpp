// Excitation points of any value (the bytes as up to 64 pairs of doubles, amps then volts):
// the knees by the standards' definitions must come back finite and inside the measured
// voltages, or not at all.
#include "records/StandardKnees.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::TestResult t;
    const std::size_t pairs = std::min<std::size_t>(size / 16, lumo::kDataPointSlots);
    double lowest = HUGE_VAL, highest = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        std::memcpy(&t.dpAmps[i], data + 16 * i, 8);
        std::memcpy(&t.dpVolts[i], data + 16 * i + 8, 8);
        const double a = t.dpAmps[i], v = t.dpVolts[i];
        if (std::isfinite(a) && std::isfinite(v) && a > 0 && v > 0) {
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    }
    const lumo::StandardKnees k = lumo::standardKnees(t);
    for (const auto& knee : {k.ieee45, k.ieee30, k.iec1050}) {
        if (!knee) continue;
        // A knee lies on the curve: between its lowest and highest voltage, at a real current.
        if (!(std::isfinite(knee->amps) && knee->amps > 0 && knee->volts >= lowest * (1 - 1e-9) &&
              knee->volts <= highest * (1 + 1e-9)))
            __builtin_trap();
    }
    return 0;
}
