/*
 * Replaces a file in one step and reads one back whole. The writer fills a temporary file, gives
 * it its permissions and renames it over the target, so whoever opens the path finds the old
 * content or the new, not a half-written mix. A failure before the rename leaves the old file in
 * place and removes the temporary one. The reader returns nothing, rather than a part, when
 * reading fails or the caller's limit is passed.
 */
#include "records/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo {

bool writeFileAtomic(const std::string& path, std::string_view bytes, bool durable) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(path);
    if (target.filename().empty()) return false;
    // A directory is never replaced by a file.
    if (fs::is_directory(target, ec)) return false;

    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    // The temporary file sits beside the target because a rename cannot cross file systems. For
    // data/a.rec the template is data/.a.rec.XXXXXX, whose X's mkstemp replaces in place.
    std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) return false;

    bool ok = true;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0 && ok) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
        } else {
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    if (ok && durable && ::fsync(fd) != 0) ok = false;
    // Keep the permissions of the file we replace; a new file gets the usual 0666 & ~umask.
    struct stat st {};
    if (ok) {
        if (::stat(path.c_str(), &st) == 0) {
            ::fchmod(fd, st.st_mode & 07777);
        } else {
            // The umask can only be read by setting it, so the old value is put back at once.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd, 0666 & ~mask);
        }
    }
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(tmpl.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(tmpl.c_str());
    return ok;
}

std::optional<std::string> readWholeFile(const std::string& path, std::size_t maxBytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string data;
    char buf[65536];
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        data.append(buf, n);
        // Tested after each block, so at most one block beyond the limit is held; exactly maxBytes
        // is accepted.
        if (data.size() > maxBytes) {
            ok = false;
            break;
        }
        if (n < sizeof buf) {
            if (std::ferror(f)) ok = false;
            break;
        }
    }
    std::fclose(f);
    if (!ok) return std::nullopt;
    return data;
}

} // namespace lumo
