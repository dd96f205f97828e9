/*
 * Works on paths as text with '/' as the separator; only absoluteNormalPath asks the system, for
 * the working folder.
 */
#include "core/PathJoin.h"

#include <filesystem>

namespace lumo {

std::string joinPath(std::string_view folder, std::string_view part) {
    if (std::filesystem::path(part).is_absolute()) return std::string(part);
    // Joining onto no folder at all leaves the name relative instead of rooting it.
    if (folder.empty()) return std::string(part);
    std::string out(folder);
    // back() relies on the empty folder having returned above; "a" and "a/" joined with "b" both
    // give "a/b".
    if (out.back() != '/') out += '/';
    while (!part.empty() && part.front() == '/')
        part.remove_prefix(1);
    out += part;
    return out;
}

std::string absoluteNormalPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    // Normalising is textual: "/a/x/../b" becomes "/a/b" even where x is a symbolic link.
    return ec ? path : full.lexically_normal().string();
}

std::string fileNamePart(std::string_view path) {
    // A path that ends in a separator gives an empty name: "a/b/" yields "".
    const auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace lumo
