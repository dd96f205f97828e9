#include "RecordSettings.h"

#include "TapNames.h"

namespace lumo {

RecordSettings& recordSettings() {
    static RecordSettings settings{defaultTapOrder(), 0, 0};
    return settings;
}

} // namespace lumo
