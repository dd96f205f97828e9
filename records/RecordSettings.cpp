/*
 * Keeps one process-wide settings object, built on the first recordSettings() call and returned by
 * reference.
 */
#include "records/RecordSettings.h"

#include "records/TapNames.h"

namespace lumo {

RecordSettings& recordSettings() {
    static RecordSettings settings{defaultTapOrder(), 0, 0};
    return settings;
}

} // namespace lumo
