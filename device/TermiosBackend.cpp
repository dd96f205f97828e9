// The serial backend on POSIX termios: a non-blocking descriptor, poll() for the waits,
// FIONREAD for the queued count, tcflush for the purge, TIOCEXCL against a second opener.

#include "device/SerialBackend.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace lumo {
namespace {

bool speedFor(int baud, speed_t& out) {
    switch (baud) {
    case 1200:
        out = B1200;
        return true;
    case 2400:
        out = B2400;
        return true;
    case 4800:
        out = B4800;
        return true;
    case 9600:
        out = B9600;
        return true;
    case 19200:
        out = B19200;
        return true;
    case 38400:
        out = B38400;
        return true;
    case 57600:
        out = B57600;
        return true;
    case 115200:
        out = B115200;
        return true;
    case 230400:
        out = B230400;
        return true;
    default:
        return false;
    }
}

// Only a folder of our own that nobody else may write into holds the trace: the file is
// created there, never followed through a link.
bool isPrivateFolder(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != ::geteuid()) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

class TermiosPort : public SerialPortHandle {
  public:
    explicit TermiosPort(int fd) : fd_(fd) {}
    ~TermiosPort() override {
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
    TermiosPort(const TermiosPort&) = delete;
    TermiosPort& operator=(const TermiosPort&) = delete;

    void PurgeInput() override { ::tcflush(fd_, TCIFLUSH); }
    long QueuedInput() override {
        for (;;) {
            int queued = 0;
            if (::ioctl(fd_, FIONREAD, &queued) == 0) return queued < 0 ? 0 : queued;
            // The terminal is gone (EIO after a hang-up).
            if (errno != EINTR) return -1;
        }
    }
    long Read(char* buffer, std::size_t n) override {
        const ssize_t r = ::read(fd_, buffer, n);
        if (r < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
        // Bytes were queued, so nothing read is a line that failed.
        return r <= 0 ? -1 : static_cast<long>(r);
    }
    long Write(const char* data, std::size_t n) override {
        const ssize_t w = ::write(fd_, data, n);
        if (w >= 0) return static_cast<long>(w);
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    }
    Wait WaitReadable(int ms) override {
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, ms);
        if (r <= 0) return Wait::Quiet;
        // Nothing is queued (the caller asked), so a hang-up or an error here is a line that
        // will bring nothing more: poll would report it at once for ever.
        return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) ? Wait::Lost : Wait::Ready;
    }
    bool WaitWritable(int ms) override {
        pollfd p{fd_, POLLOUT, 0};
        return ::poll(&p, 1, ms) > 0;
    }

  private:
    int fd_;
};

class TermiosBackend : public SerialBackend {
  public:
    SerialOpenResult Open(const std::string& path, int baud) override {
        SerialOpenResult out;
        // Non-blocking, so that neither the open nor a read can hang on a silent line.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            out.failure = SerialOpenFailure::CannotOpen;
            out.systemError = errno;
            return out;
        }
        speed_t speed{};
        if (!speedFor(baud, speed)) {
            ::close(fd);
            out.failure = SerialOpenFailure::BadSpeed;
            return out;
        }
        termios tio{};
        bool ok = ::tcgetattr(fd, &tio) == 0;
        if (ok) {
            // 8 data bits, no parity, 1 stop bit, no flow control, raw bytes both ways.
            ::cfmakeraw(&tio);
            tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
            tio.c_cflag |= CS8 | CLOCAL | CREAD;
            tio.c_cc[VMIN] = 0;
            tio.c_cc[VTIME] = 0;
            ok = ::cfsetispeed(&tio, speed) == 0 && ::cfsetospeed(&tio, speed) == 0 &&
                 ::tcsetattr(fd, TCSANOW, &tio) == 0;
        }
        if (!ok) {
            ::close(fd);
            out.failure = SerialOpenFailure::SettingsRefused;
            return out;
        }
        ::ioctl(fd, TIOCEXCL); // no second opener while we hold the line
        out.port = std::make_unique<TermiosPort>(fd);
        return out;
    }

    std::FILE* OpenTrace(const std::string& folder) override {
        if (folder.empty() || !isPrivateFolder(folder)) return nullptr;
        const std::string file = folder + "/serial.txt";
        const int fd =
            ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return nullptr;
        std::FILE* f = ::fdopen(fd, "w");
        if (!f) ::close(fd);
        return f;
    }
};

} // namespace

std::unique_ptr<SerialBackend> makeTermiosBackend() {
    return std::make_unique<TermiosBackend>();
}

} // namespace lumo
