#include "core/FileLock.h"

#include "core/AtomicFile.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace lumo {

FileLock::~FileLock() {
    release();
}

bool FileLock::acquire(const std::string& lockPath, int waitMs) {
    release();
    why_.clear();
    // O_NONBLOCK: a FIFO put in the lock file's place must not block the open.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        why_ = systemErrorText(errno);
        return false;
    }
    // Asked again every few milliseconds rather than blocking in flock(), so a holder that
    // never lets go costs a bounded wait, not a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            why_ = systemErrorText(errno);
            break;
        }
        if (std::chrono::steady_clock::now() >= until) {
            why_ = "another program holds its lock " + lockPath;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
    return false;
}

void FileLock::release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

} // namespace lumo
