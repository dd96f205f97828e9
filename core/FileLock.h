#pragma once
// An advisory lock on a lock file beside a store that is read, changed and written back (the
// CT rating library): every program that changes the store holds it across the whole
// read-modify-write, so two of them at once both keep their change.

#include <string>

namespace lumo {

class FileLock {
  public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the exclusive lock on lockPath (created when missing), waiting up to waitMs for a
    // holder to let go. False, with why() (the system's reason, or that another program holds
    // it), when the lock was not taken.
    bool acquire(const std::string& lockPath, int waitMs);
    void release();
    bool held() const { return fd_ >= 0; }
    const std::string& why() const { return why_; }

  private:
    int fd_ = -1;
    std::string why_;
};

} // namespace lumo
