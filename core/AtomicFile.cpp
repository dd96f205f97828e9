#include "core/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo {

std::string systemErrorText(int error) {
    // strerror follows LC_MESSAGES once a program (any Qt application) has called setlocale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (c) return strerror_l(error, c);
    return std::strerror(error);
}

namespace {

// The file a name leads to through its symbolic links (a link to a link included, and one whose
// file does not exist yet). A save writes there: renamed over the link itself, the new file
// would replace the link and leave the file it points to old. False with errno ELOOP for a
// circle of links.
bool resolveLinks(const std::string& path, std::filesystem::path& out) {
    namespace fs = std::filesystem;
    fs::path p(path);
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code ec;
        if (!fs::is_symlink(p, ec)) {
            out = p;
            return true;
        }
        const fs::path link = fs::read_symlink(p, ec);
        if (ec) {
            errno = ec.value();
            return false;
        }
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
    errno = ELOOP;
    return false;
}

// The temporary name of a write is the target's with a dot before and ".XXXXXX" after; its
// base is shortened when that would pass the longest name a folder takes (255 bytes), so
// every name the file system accepts can be saved. This is the part before the six.
std::string temporaryPrefix(const std::filesystem::path& target) {
    std::string base = target.filename().string();
    constexpr std::size_t kNameMax = 255, kAdded = 8;
    if (base.size() + kAdded > kNameMax) base.resize(kNameMax - kAdded);
    return "." + base + ".";
}

} // namespace

int removeLeftTemporaries(const std::string& path, std::chrono::seconds olderThan) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    const std::string prefix = temporaryPrefix(target);
    const auto now = fs::file_time_type::clock::now();
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
        std::error_code statEc;
        if (!it->is_regular_file(statEc)) continue;
        const auto written = it->last_write_time(statEc);
        if (statEc || now - written < olderThan) continue;
        if (fs::remove(it->path(), statEc)) ++removed;
    }
    return removed;
}

namespace {

// The file a save to name replaces: its links followed, never a directory (false, errno set).
bool saveTarget(const std::string& name, std::filesystem::path& target) {
    if (!resolveLinks(name, target)) return false;
    std::error_code ec;
    // A directory is never replaced by a file.
    if (target.filename().empty() || std::filesystem::is_directory(target, ec)) {
        errno = EISDIR;
        return false;
    }
    return true;
}

// The mode a new file at path gets: the one of the file it replaces, else 0666 & ~umask.
mode_t modeFor(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The temporary file of a save to name, made beside the file it will replace (path): its
// open descriptor, -1 with errno set when there is none.
int makeTemporary(const std::string& name, std::string& path, std::string& temporary) {
    std::filesystem::path target;
    if (!saveTarget(name, target)) return -1;
    path = target.string();
    std::filesystem::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    temporary = (dir / temporaryPrefix(target)).string() + "XXXXXX";
    return mkstemp(temporary.data());
}

// The last step of a save: the finished temporary renamed over the target; a temporary of
// a save that failed (ok false, error its errno) or cannot be renamed is removed.
bool renameOver(const std::string& temporary, const std::string& path, bool ok, int error) {
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = error;
    }
    return ok;
}

} // namespace

bool writeFileAtomicBy(const std::string& name,
                       const std::function<bool(const std::string& temporary)>& write,
                       bool durable) {
    std::string path, tmpl;
    const int made = makeTemporary(name, path, tmpl);
    if (made < 0) return false;
    ::close(made);

    int error = 0;
    bool ok = write(tmpl);
    if (!ok) error = errno;
    if (ok && durable) {
        const int fd = ::open(tmpl.c_str(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && ::fsync(fd) == 0;
        if (!ok) error = errno;
        if (fd >= 0) ::close(fd);
    }
    if (ok && ::chmod(tmpl.c_str(), modeFor(path)) != 0) {
        error = errno;
        ok = false;
    }
    return renameOver(tmpl, path, ok, error);
}

bool writeFileAtomic(const std::string& name, std::string_view bytes, bool durable) {
    std::string path, tmpl;
    const int fd = makeTemporary(name, path, tmpl);
    if (fd < 0) return false;

    bool ok = true;
    int error = 0; // the first failure's errno, kept for the caller past the clean-up
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0 && ok) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            ok = false;
        } else {
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    if (ok && durable && ::fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    // Keep the permissions of the file we replace; a new file gets the usual 0666 & ~umask.
    if (ok) ::fchmod(fd, modeFor(path));
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    return renameOver(tmpl, path, ok, error);
}

std::optional<std::string> readWholeFile(const std::string& path, std::size_t maxBytes,
                                         std::string& why) {
    why.clear();
    // Without O_NONBLOCK a FIFO would block the open until a writer appears.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = systemErrorText(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        ::close(fd);
        return std::nullopt;
    }
    const auto tooLarge = [&](std::size_t size) {
        const std::size_t mb = 1024u * 1024u;
        why = "too large (" + std::to_string((size + mb - 1) / mb) + " MB, the limit is " +
              std::to_string(maxBytes / mb) + " MB)";
    };
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        tooLarge(static_cast<std::size_t>(st.st_size));
        ::close(fd);
        return std::nullopt;
    }
    std::string data;
    data.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            why = systemErrorText(errno);
            break;
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
        // A file that grows while it is read is held to the same limit.
        if (data.size() > maxBytes) {
            tooLarge(data.size());
            break;
        }
    }
    ::close(fd);
    if (!why.empty()) return std::nullopt;
    return data;
}

std::optional<std::string> readWholeFile(const std::string& path, std::size_t maxBytes) {
    std::string why;
    return readWholeFile(path, maxBytes, why);
}

} // namespace lumo
