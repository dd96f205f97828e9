/*
 * Derives the default trace folder from the environment and the serial device path from the
 * settings.
 */
#include "device/DeviceSettings.h"

#include "core/CFormat.h"

#include <cstdlib>
#include <filesystem>

namespace lumo {

std::string defaultTraceFolder() {
    namespace fs = std::filesystem;
    // An empty or relative value is ignored and HOME is tried instead.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state && fs::path(state).is_absolute())
        return (fs::path(state) / "lumo" / "trace").string();
    const char* home = std::getenv("HOME");
    if (home && *home) return (fs::path(home) / ".local" / "state" / "lumo" / "trace").string();
    return {};
}

std::string serialDevicePath(const DeviceSettings& s) {
    if (!s.comDevice.empty()) return s.comDevice;
    // Ports count from 1, so comPort 1 gives /dev/ttyS0.
    return cformat("/dev/ttyS%d", s.comPort - 1);
}

} // namespace lumo
