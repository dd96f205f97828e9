/*
 * Compares a file's identity, modification time and size from before and after a program runs, and
 * accepts it only when something changed and the content begins like a PDF.
 */
#include "export/FreshPdf.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace lumo {

FileStamp stampOf(const std::string& path) {
    struct stat st {};
    FileStamp f;
    // A missing file keeps exists false, so an output made for the first time differs from its
    // earlier stamp.
    if (::stat(path.c_str(), &st) != 0) return f;
    f.exists = true;
    f.device = st.st_dev;
    f.inode = st.st_ino;
    f.modified = st.st_mtim;
    f.size = st.st_size;
    return f;
}

namespace {

bool sameFile(const FileStamp& a, const FileStamp& b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
           a.size == b.size;
}

} // namespace

bool freshPdf(const std::string& path, const FileStamp& before) {
    const FileStamp now = stampOf(path);
    std::error_code ec;
    if (!now.exists || !std::filesystem::is_regular_file(path, ec) || sameFile(now, before))
        return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char head[4] = {};
    // A file shorter than four bytes gives a short count and is refused.
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return n == sizeof head && std::memcmp(head, "%PDF", 4) == 0;
}

} // namespace lumo
