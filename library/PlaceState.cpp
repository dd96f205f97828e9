/*
 * Tells a deleted file from an unreachable one by looking at the file first and, only when it is
 * not found, at its parent folder.
 */
#include "library/PlaceState.h"

#include <filesystem>

namespace lumo {
namespace fs = std::filesystem;

PlaceState placeState(const std::string& path) {
    std::error_code ec;
    const fs::file_status file = fs::status(path, ec);
    if (fs::exists(file)) return PlaceState::Present;
    if (ec && ec != std::errc::no_such_file_or_directory) return PlaceState::Present;
    // This call sets or clears ec anew, so the test further down judges the folder alone.
    const fs::file_status folder = fs::status(fs::path(path).parent_path(), ec);
    if (fs::is_directory(folder)) return PlaceState::Gone;
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        return PlaceState::Present;
    return PlaceState::Offline;
}

} // namespace lumo
