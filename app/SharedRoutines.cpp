/*
 * Tells whether a file can be read by opening it, after ruling out folders, which a stream can
 * open on some platforms.
 */
#include "app/SharedRoutines.h"

#include <filesystem>
#include <fstream>

namespace lumo {

bool FileExists(const std::string& path) {
    std::error_code ec;
    if (path.empty() || std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    return in.is_open();
}

} // namespace lumo
