#pragma once
// A write failure on demand: while a FileSizeLimit lives, no file of this process or of the
// programs it starts may grow beyond the given size. A write past it fails with EFBIG ("File
// too large") as a full disk fails with ENOSPC, which works for any user and needs no mount.

#include <csignal>
#include <sys/resource.h>

namespace lumo::test {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Without this the write would end the process instead of failing.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

} // namespace lumo::test
