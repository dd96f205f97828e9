#pragma once
// What a file is at one moment: which file (its device and inode), its size and modification
// time. The record library compares size and time to tell a record file changed since it was
// added, and the identity to tell its own database file was deleted or replaced under it; the
// report generator's check compares all of it to tell a new PDF from the one there before,
// whatever the file system's clock resolution.

#include <cstdint>
#include <string>

namespace lumo {

struct FileStamp {
    bool exists = false; // false: no file there, or it cannot be looked at
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0;
    std::int64_t mtime = 0; // nanoseconds of the file clock (std::filesystem::file_time_type)
};

// The stamp of the file a path names (a link followed).
FileStamp stampOf(const std::string& path);

// The same file, unchanged in size and modification time.
bool sameFile(const FileStamp& a, const FileStamp& b);
// The same size and modification time, wherever the file is (a record file's stamp as kept).
bool sameSizeAndTime(const FileStamp& a, const FileStamp& b);
// The same file (device and inode), whatever its content.
bool sameIdentity(const FileStamp& a, const FileStamp& b);

} // namespace lumo
