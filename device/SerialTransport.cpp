#include "device/SerialTransport.h"

#include "core/CFormat.h"
#include "core/UserInterface.h"
#include "device/CTimer.h"
#include "device/DeviceSettings.h"
#include "device/PortAdvice.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace lumo {
namespace {

constexpr std::size_t kWritePiece = 128;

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

} // namespace

CSerialCom::~CSerialCom() {
    ClosePort();
}

void CSerialCom::Apply(const DeviceSettings& s) {
    ClosePort();
    portNumber_ = s.comPort;
    devicePath_ = s.comDevice;
    baudRate_ = s.baudRate;
    traceFolder_ = s.traceFolder;
    portChoice_ = s.portChoice;
}

std::string CSerialCom::DevicePath() const {
    DeviceSettings s;
    s.comPort = portNumber_;
    s.comDevice = devicePath_;
    return serialDevicePath(s);
}

std::string serialOpenErrorText(const std::string& path, int err) {
    std::string text = cformat("Can't open com port for device %s error=%d", path.c_str(), err);
    if (err == EBUSY) return text + "\nThe port is in use by another program.";
    if (err != EACCES && err != EPERM) return text;
    const std::string group = serialPortGroup(path);
    text += cformat("\nPermission denied: you may not use this port. Join the group %s "
                    "(sudo usermod -aG %s $USER), then log out and in again.",
                    group.c_str(), group.c_str());
    return text;
}

bool CSerialCom::OpenPort(bool showErrors) {
    if (fd_ >= 0) return true;
    const std::string path = DevicePath();
    // Non-blocking, so that neither the open nor a read can hang on a silent line.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        openError_ = cformat("Can't open com port for device %s error=%d", path.c_str(), err);
        if (!showErrors) return false;
        if (portAdvice_) {
            DeviceSettings s;
            s.usbEnable = false;
            s.comPort = portNumber_;
            s.comDevice = devicePath_;
            s.portChoice = portChoice_;
            ui().ShowWarning(
                cformat("Can't open com port for device %s error=%d", path.c_str(), err) + "\n\n" +
                portAdviceLines(s, checkFromOpenError(path, err)));
        } else {
            ui().ShowWarning(serialOpenErrorText(path, err));
        }
        return false;
    }
    speed_t speed{};
    if (!speedFor(baudRate_, speed)) {
        openError_ = "Can't initialize com port";
        if (showErrors) ui().ShowWarning("Can't initialize com port");
        ::close(fd);
        return false;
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
        openError_ = "Can't initialize com settings";
        if (showErrors) ui().ShowWarning("Can't initialize com settings");
        ::close(fd);
        return false;
    }
    ::ioctl(fd, TIOCEXCL); // no second opener while we hold the line
    fd_ = fd;
    openTrace();
    return true;
}

void CSerialCom::openTrace() {
    lastDirection_ = Direction::None;
    const std::string folder = traceFolder_.empty() ? defaultTraceFolder() : traceFolder_;
    if (folder.empty() || !isPrivateFolder(folder)) return;
    const std::string file = folder + "/serial.txt";
    const int tfd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (tfd < 0) return;
    trace_ = ::fdopen(tfd, "w");
    if (!trace_) ::close(tfd);
}

bool CSerialCom::ClosePort() {
    if (fd_ >= 0) {
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
    }
    if (trace_) {
        std::fclose(trace_);
        trace_ = nullptr;
    }
    lastDirection_ = Direction::None;
    return true;
}

void CSerialCom::trace(Direction dir, const char* data, std::size_t n) {
    if (!trace_) return;
    if (lastDirection_ != dir) std::fputs("+++\n", trace_);
    lastDirection_ = dir;
    if (dir == Direction::Send) std::fputs("SEND:", trace_);
    std::fwrite(data, 1, n, trace_);
    std::fflush(trace_);
}

bool CSerialCom::writePiece(const char* data, std::size_t n) {
    // One piece is one synchronous write: it returns when the driver took every byte. The
    // port is non-blocking, so a line that never drains fails after the piece's wire time
    // and two seconds instead of hanging.
    CTimer t(*clock_);
    t.Start(2000 + static_cast<std::uint32_t>(n * 10000 /
                                              static_cast<std::size_t>(std::max(baudRate_, 1))));
    while (n > 0) {
        const ssize_t w = ::write(fd_, data, n);
        if (w > 0) {
            data += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        if (t.Expired()) return false;
        clock_->WaitFor(t.Remaining() + 1, [this](std::uint32_t ms) {
            pollfd p{fd_, POLLOUT, 0};
            return ::poll(&p, 1, static_cast<int>(ms)) > 0;
        });
    }
    return true;
}

bool CSerialCom::SendBytes(const void* data, std::size_t length) {
    if (!OpenPort(true)) return false;
    // Whatever an earlier command left unread is not the reply to this one.
    ::tcflush(fd_, TCIFLUSH);
    const char* p = static_cast<const char*>(data);
    trace(Direction::Send, p, length);
    for (std::size_t done = 0; done < length; done += kWritePiece)
        if (!writePiece(p + done, std::min(kWritePiece, length - done))) return false;
    return true;
}

bool CSerialCom::waitReadable(std::uint32_t ms) {
    bool lost = false;
    clock_->WaitFor(ms, [this, &lost](std::uint32_t realMs) {
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(realMs));
        // Nothing is queued (the caller asked), so a hang-up or an error here is a line that
        // will bring nothing more: poll would report it at once for ever.
        lost = r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
        return r > 0;
    });
    return !lost;
}

bool CSerialCom::ReadBytes(void* buffer, std::size_t count, int timeoutMs) {
    CTimer timer(*clock_);
    timer.Start(static_cast<std::uint32_t>(timeoutMs < 0 ? defaultTimeoutMs_ : timeoutMs));
    if (!OpenPort(true)) return false;
    linkLost_ = false;
    char* p = static_cast<char*>(buffer);
    while (count > 0) {
        if (timer.Expired()) return false;
        ui().PumpMessages(kMessagesPerPass);
        if (abort_) return false;
        int queued = 0;
        if (::ioctl(fd_, FIONREAD, &queued) != 0) {
            if (errno == EINTR) continue;
            linkLost_ = true; // the terminal is gone (EIO after a hang-up)
            return false;
        }
        const std::size_t take = std::min(static_cast<std::size_t>(std::max(queued, 0)), count);
        if (take == 0) {
            // Sleep in poll() for one polling pass at most, less when the time-out is nearer.
            if (!waitReadable(timer.Remaining() + 1)) {
                linkLost_ = true;
                return false;
            }
            continue;
        }
        const ssize_t r = ::read(fd_, p, take);
        if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (r <= 0) {
            // Bytes were queued, so nothing read is a line that failed.
            linkLost_ = true;
            return false;
        }
        trace(Direction::Receive, p, static_cast<std::size_t>(r));
        p += r;
        count -= static_cast<std::size_t>(r);
    }
    return true;
}

bool CSerialCom::ReadLine(std::string& line, std::size_t capacity, int timeoutMs) {
    line.clear();
    if (!OpenPort(true)) return false;
    if (capacity <= 1) return false;
    for (;;) {
        char c = 0;
        if (!ReadBytes(&c, 1, timeoutMs)) return false;
        if (c == '\r') {
            if (swallowLineFeed_) {
                // The device ends lines with CR LF; the next byte goes whatever it is, and
                // its absence costs the default wait.
                char lf = 0;
                ReadBytes(&lf, 1, -1);
            }
            return true;
        }
        line.push_back(c == 0 ? ' ' : c);
        if (line.size() >= capacity - 1) return false;
    }
}

} // namespace lumo
