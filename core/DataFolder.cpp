/*
 * Builds the path of a named file from environment variables alone; it creates no folder and does
 * not check that the file exists, which is left to the caller.
 */
#include "core/DataFolder.h"

#include <cstdlib>
#include <filesystem>

namespace lumo {

std::string lumoDataFile(std::string_view name) {
    namespace fs = std::filesystem;
    fs::path base;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data && fs::path(data).is_absolute()) {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return {};
        base = fs::path(home) / ".local" / "share";
    }
    return (base / "lumo" / name).string();
}

} // namespace lumo
