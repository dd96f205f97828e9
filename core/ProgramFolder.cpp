/*
 * Finds the executable's folder by reading the /proc/self/exe link, and falls back to the current
 * folder without throwing.
 */
#include "core/ProgramFolder.h"

#include <filesystem>

namespace lumo {

std::string programFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
#if defined(__linux__)
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) return exe.parent_path().string();
#endif
    return fs::current_path(ec).string();
}

} // namespace lumo
