#pragma once
// Whole-file reads and atomic writes. A write goes to a temporary file beside the target
// and is renamed over it only when every byte reached the disk, so a failed save never
// destroys the previous file.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// Writes bytes to path atomically. False (and the old file untouched, no temporary file
// left) on any failure, with errno set to the failing step's reason. A path that is a
// symbolic link keeps its link: the new file goes beside the file the link leads to and
// replaces that one.
// durable: the data reaches the disk before the rename (records, plans, exports a user
// keeps). Files that are made again from a record at will (page images) pass false and skip
// the wait for the disk.
bool writeFileAtomic(const std::string& path, std::string_view bytes, bool durable = true);
// The same for a file another writer makes at a name it is given (a library that writes its
// own files): write gets the temporary's name beside the target, fills it and says whether it
// succeeded (errno set when not). Nothing is renamed, and the temporary is removed, unless it
// did; the target then takes the permissions and the durability of writeFileAtomic.
bool writeFileAtomicBy(const std::string& path,
                       const std::function<bool(const std::string& temporary)>& write,
                       bool durable = true);

// The temporaries a write to path left when its program was killed mid-write, last written
// at least olderThan ago (a younger one may be another program's write under way): removed.
// Zero removes every one, for a caller that knows their writer has ended. The count removed.
int removeLeftTemporaries(const std::string& path,
                          std::chrono::seconds olderThan = std::chrono::seconds(0));
// How long before a temporary nobody renamed is taken as left by a killed program: far longer
// than any one write takes.
inline constexpr std::chrono::seconds kLeftTemporaryAge{120};

// The largest file read by default: far above any record, plan or export input.
inline constexpr std::size_t kMaxReadBytes = 64u * 1024u * 1024u;

// Reads a whole regular file; nullopt when it cannot be opened or read. maxBytes guards against
// reading a huge file by mistake (the read fails when the file is larger).
std::optional<std::string> readWholeFile(const std::string& path,
                                         std::size_t maxBytes = kMaxReadBytes);
// The same, with the reason for a failure in why: the system's, "not a regular file" (a FIFO
// or a device node is never opened for reading, so it cannot block the reader), or
// "too large (N MB, the limit is M MB)".
std::optional<std::string> readWholeFile(const std::string& path, std::size_t maxBytes,
                                         std::string& why);

// The system's reason for an errno value ("No such file or directory"), in English whatever
// the user's locale: our messages read the same everywhere and tests compare them exactly.
std::string systemErrorText(int error);

} // namespace lumo
