/*
 * Accepts a path only when its stamp differs from the earlier one and its first four bytes are
 * %PDF.
 */
#include "export/FreshPdf.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace lumo {

bool freshPdf(const std::string& path, const FileStamp& before) {
    const FileStamp now = stampOf(path);
    std::error_code ec;
    if (!now.exists || !std::filesystem::is_regular_file(path, ec) || sameFile(now, before))
        return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char head[4] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // A file shorter than four bytes gives a short read and is refused.
    return n == sizeof head && std::memcmp(head, "%PDF", 4) == 0;
}

} // namespace lumo
