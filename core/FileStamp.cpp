/*
 * Takes a file's identity, size and modification time in one stat call, so all fields describe the
 * same moment, and compares such stamps in whole or in part.
 */
#include "core/FileStamp.h"

#include <chrono>
#include <filesystem>

#include <sys/stat.h>

namespace lumo {

FileStamp stampOf(const std::string& path) {
    struct stat st {};
    FileStamp f;
    // Every other field stays zero, so the stamps of two missing files count as the same in
    // sameFile.
    if (::stat(path.c_str(), &st) != 0) return f;
    f.exists = true;
    f.device = static_cast<std::uint64_t>(st.st_dev);
    f.inode = static_cast<std::uint64_t>(st.st_ino);
    f.size = static_cast<std::int64_t>(st.st_size);
    // The file clock's count, as std::filesystem::last_write_time gives it: the stamps kept
    // in a record library were taken that way.
    using namespace std::chrono;
    const sys_time<nanoseconds> modified{seconds(st.st_mtim.tv_sec) +
                                         nanoseconds(st.st_mtim.tv_nsec)};
    // file_clock may count from another epoch than the system clock, so the raw st_mtim value
    // would not match stamps already kept.
    f.mtime = duration_cast<nanoseconds>(file_clock::from_sys(modified).time_since_epoch()).count();
    return f;
}

bool sameFile(const FileStamp& a, const FileStamp& b) {
    return a.exists == b.exists && sameIdentity(a, b) && sameSizeAndTime(a, b);
}

bool sameSizeAndTime(const FileStamp& a, const FileStamp& b) {
    return a.size == b.size && a.mtime == b.mtime;
}

bool sameIdentity(const FileStamp& a, const FileStamp& b) {
    return a.device == b.device && a.inode == b.inode;
}

} // namespace lumo
