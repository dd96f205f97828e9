/*
 * Carries bytes and lines over a serial port that a SerialBackend opens at the first send or read
 * that needs it. Sends discard stale input and go out in pieces, each with its own deadline; reads
 * poll the queue, dispatching messages and looking at abort_ between waits, until the count is met
 * or the time-out passes. ReadLine is built on single-byte reads. ClosePort ends the port and the
 * trace together; new settings or a new backend go through it, so the next use opens afresh.
 */
#include "device/SerialTransport.h"

#include "core/CFormat.h"
#include "core/UserInterface.h"
#include "device/CTimer.h"
#include "device/DeviceSettings.h"
#include "device/PortAdvice.h"

#include <algorithm>
#include <cerrno>

namespace lumo {
namespace {

constexpr std::size_t kWritePiece = 128;

} // namespace

CSerialCom::CSerialCom(std::unique_ptr<SerialBackend> backend) : backend_(std::move(backend)) {}

CSerialCom::~CSerialCom() {
    ClosePort();
}

void CSerialCom::SetBackend(std::unique_ptr<SerialBackend> backend) {
    ClosePort();
    backend_ = std::move(backend);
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
    if (port_) return true;
    if (!backend_) backend_ = makeTermiosBackend();
    const std::string path = DevicePath();
    SerialOpenResult opened = backend_->Open(path, baudRate_);
    switch (opened.failure) {
    case SerialOpenFailure::None:
        break;
    case SerialOpenFailure::CannotOpen: {
        const int err = opened.systemError;
        openError_ = cformat("Can't open com port for device %s error=%d", path.c_str(), err);
        if (!showErrors) return false;
        // The advice names the remedy for a refused or busy port itself, so it follows the bare
        // first line instead of serialOpenErrorText, which would say it twice.
        if (portAdvice_) {
            DeviceSettings s;
            s.usbEnable = false;
            s.comPort = portNumber_;
            s.comDevice = devicePath_;
            s.portChoice = portChoice_;
            channel_->ShowWarning(openError_ + "\n\n" +
                                  portAdviceLines(s, checkFromOpenError(path, err)));
        } else {
            channel_->ShowWarning(serialOpenErrorText(path, err));
        }
        return false;
    }
    case SerialOpenFailure::BadSpeed:
        openError_ = "Can't initialize com port";
        if (showErrors) channel_->ShowWarning(openError_);
        return false;
    case SerialOpenFailure::SettingsRefused:
        openError_ = "Can't initialize com settings";
        if (showErrors) channel_->ShowWarning(openError_);
        return false;
    }
    if (!opened.port) return false;
    port_ = std::move(opened.port);
    openTrace();
    return true;
}

void CSerialCom::openTrace() {
    lastDirection_ = Direction::None;
    trace_ = backend_->OpenTrace(traceFolder_.empty() ? defaultTraceFolder() : traceFolder_);
}

bool CSerialCom::ClosePort() {
    port_.reset();
    if (trace_) {
        std::fclose(trace_);
        trace_ = nullptr;
    }
    lastDirection_ = Direction::None;
    return true;
}

void CSerialCom::trace(Direction dir, const char* data, std::size_t n) {
    if (!trace_) return;
    // A marker line goes before each change of direction, and before the first bytes after an
    // open, when the direction is None: send, receive, receive gives two markers.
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
    // Ten bits a byte on the wire (start, eight data, stop) times 1000 ms: 128 bytes at 19200 baud
    // give 1280000 / 19200 = 66, so 2066 ms. max keeps a baud rate of 0 from dividing by zero.
    // Partial writes do not restart the timer.
    t.Start(2000 + static_cast<std::uint32_t>(n * 10000 /
                                              static_cast<std::size_t>(std::max(baudRate_, 1))));
    while (n > 0) {
        const long w = port_->Write(data, n);
        if (w > 0) {
            data += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0) return false;
        if (t.Expired()) return false;
        clock_->WaitFor(t.Remaining() + 1, [this](std::uint32_t ms) {
            return port_->WaitWritable(static_cast<int>(ms));
        });
    }
    return true;
}

bool CSerialCom::SendBytes(const void* data, std::size_t length) {
    if (!OpenPort(true)) return false;
    // Whatever an earlier command left unread is not the reply to this one.
    port_->PurgeInput();
    const char* p = static_cast<const char*>(data);
    trace(Direction::Send, p, length);
    // 300 bytes go out as 128, 128 and 44; the first piece that fails ends the send.
    for (std::size_t done = 0; done < length; done += kWritePiece)
        if (!writePiece(p + done, std::min(kWritePiece, length - done))) return false;
    return true;
}

bool CSerialCom::waitReadable(std::uint32_t ms) {
    bool lost = false;
    // WaitFor's result cannot tell input from a lost line, so the lambda notes the loss in lost. A
    // quiet pass also makes this method return true, and the caller must look at the queue again.
    clock_->WaitFor(ms, [this, &lost](std::uint32_t realMs) {
        const SerialPortHandle::Wait w = port_->WaitReadable(static_cast<int>(realMs));
        lost = w == SerialPortHandle::Wait::Lost;
        return w != SerialPortHandle::Wait::Quiet;
    });
    return !lost;
}

bool CSerialCom::ReadBytes(void* buffer, std::size_t count, int timeoutMs) {
    CTimer timer(*clock_);
    // The time-out covers the whole count, not each byte, and includes opening the port. On false,
    // buffer may hold the bytes that came before.
    timer.Start(static_cast<std::uint32_t>(timeoutMs < 0 ? defaultTimeoutMs_ : timeoutMs));
    if (!OpenPort(true)) return false;
    linkLost_ = false;
    char* p = static_cast<char*>(buffer);
    while (count > 0) {
        if (timer.Expired()) return false;
        channel_->PumpMessages(kMessagesPerPass);
        // Looked at right after the messages, so an abort raised while they were dispatched stops
        // the read in this pass.
        if (abort_) return false;
        const long queued = port_->QueuedInput();
        // Must come before the cast below, which would turn -1 into a huge count.
        if (queued < 0) {
            linkLost_ = true; // the terminal is gone (EIO after a hang-up)
            return false;
        }
        const std::size_t take = std::min(static_cast<std::size_t>(queued), count);
        // Expired() needs more than the duration, so at exactly the duration Remaining() is 0; the
        // added 1 keeps the wait from being empty.
        if (take == 0) {
            // Sleep until input comes, for one polling pass at most, less when the time-out is
            // nearer.
            if (!waitReadable(timer.Remaining() + 1)) {
                linkLost_ = true;
                return false;
            }
            continue;
        }
        const long r = port_->Read(p, take);
        if (r == 0) continue;
        if (r < 0) {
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
    // No room for a character; this also keeps capacity - 1 from wrapping round at 0.
    if (capacity <= 1) return false;
    for (;;) {
        char c = 0;
        // Each byte gets the full time-out, so a slow line may take longer than timeoutMs in all.
        if (!ReadBytes(&c, 1, timeoutMs)) return false;
        if (c == '\r') {
            if (swallowLineFeed_) {
                // The device ends lines with CR LF; the next byte goes whatever it is, and
                // its absence costs the default wait.
                char lf = 0;
                // The result is ignored, so a missing line feed does not fail the line.
                ReadBytes(&lf, 1, -1);
            }
            return true;
        }
        line.push_back(c == 0 ? ' ' : c);
        if (line.size() >= capacity - 1) return false;
    }
}

} // namespace lumo
