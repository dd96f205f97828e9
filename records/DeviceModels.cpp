/*
 * Searches the constant model table by version line, type or name, and builds the list of type
 * names from it. Results refer to the table's own rows, so they stay valid and must not be freed.
 */
#include "records/DeviceModels.h"

#include <algorithm>

namespace lumo {

const DeviceModel& modelOfVersionLine(std::string_view line) {
    const DeviceModel* found = &kDeviceModels.front();
    // No early exit: a later row that matches replaces an earlier one, so row order decides
    // between several matches.
    for (const DeviceModel& m : kDeviceModels)
        if (line.find(m.versionMatch) != std::string_view::npos) found = &m;
    return *found;
}

const DeviceModel* modelOfType(int type) {
    for (const DeviceModel& m : kDeviceModels)
        if (m.type == type) return &m;
    return nullptr;
}

const DeviceModel& modelOfTypeOrFirst(int type) {
    const DeviceModel* m = modelOfType(type);
    return m ? *m : kDeviceModels.front();
}

const DeviceModel* modelNamed(std::string_view name) {
    for (const DeviceModel& m : kDeviceModels)
        if (m.simulatorName == name || m.name == name) return &m;
    return nullptr;
}

int lastModelType() {
    int last = 0;
    for (const DeviceModel& m : kDeviceModels)
        last = std::max(last, m.type);
    return last;
}

std::string modelTypeNames() {
    std::string out;
    const int last = lastModelType();
    // Going by type rather than by row names a type once, even where several rows share it.
    for (int type = 0; type <= last; ++type) {
        const DeviceModel* m = modelOfType(type);
        if (!m) continue;
        if (!out.empty()) out += type == last ? " or " : ", ";
        out += m->name;
    }
    return out;
}

} // namespace lumo
