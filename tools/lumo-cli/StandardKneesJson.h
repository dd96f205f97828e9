#pragma once
// The knees by the standards' definitions as lumo-cli's JSON gives them, beside the record's
// own: {"ieee45": {"volts", "amps"}, "ieee30": {...}, "iec1050": {...}}, each null where the
// curve does not reach it.

#include "records/StandardKnees.h"

#include <nlohmann/json.hpp>

namespace lumo::cli {

inline nlohmann::ordered_json standardKneesJson(const StandardKnees& k) {
    const auto point = [](const std::optional<KneePoint>& p) {
        nlohmann::ordered_json j;
        if (p) {
            j["volts"] = p->volts;
            j["amps"] = p->amps;
        }
        return j;
    };
    nlohmann::ordered_json j;
    j["ieee45"] = point(k.ieee45);
    j["ieee30"] = point(k.ieee30);
    j["iec1050"] = point(k.iec1050);
    return j;
}

} // namespace lumo::cli
