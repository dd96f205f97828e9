#include "device/UsbTransport.h"

#include "core/UserInterface.h"
#include "device/CTimer.h"

#include <algorithm>
#include <cstring>

namespace lumo {
namespace {
constexpr int kWaitStepMs = 100;
constexpr int kWriteAttempts = 3;
constexpr std::uint32_t kRetryPauseMs = 100;
// A device that keeps sending cannot hold a send back for ever.
constexpr int kDrainReportsMax = 4096;
} // namespace

CUsbCom::CUsbCom(std::unique_ptr<HidBackend> backend) : backend_(std::move(backend)) {}

CUsbCom::~CUsbCom() {
    ClosePort();
}

void CUsbCom::SetBackend(std::unique_ptr<HidBackend> backend) {
    ClosePort();
    backend_ = std::move(backend);
}

bool CUsbCom::FindDevice() {
    handle_.reset();
    if (!backend_) backend_ = makeHidapiBackend();
    for (const HidDeviceInfo& d : backend_->Enumerate()) {
        if (d.vendorId != kUsbVendorId || d.productId < kUsbProductFirst ||
            d.productId > kUsbProductLast)
            continue;
        auto h = backend_->Open(d.path);
        if (!h) continue;
        const HidReportLengths len = h->ReportLengths();
        // Reports must fit our buffers, and carry at least one byte beside the report ID.
        if (len.input < 2 || len.input > kUsbMaxInputReport || len.output < 2 ||
            len.output > kUsbMaxOutputReport)
            continue;
        handle_ = std::move(h);
        lengths_ = len;
        return true;
    }
    return false;
}

bool CUsbCom::OpenPort(bool) {
    if (!open_) {
        available_ = position_ = 0;
        open_ = FindDevice();
    }
    return open_;
}

bool CUsbCom::ClosePort() {
    handle_.reset();
    open_ = false;
    available_ = position_ = 0;
    return true;
}

bool CUsbCom::writeAll(const std::uint8_t* data, std::size_t length) {
    std::array<std::uint8_t, kUsbMaxOutputReport> report{};
    for (std::size_t done = 0; done < length;) {
        const std::size_t n = std::min(kUsbPayloadPerReport, length - done);
        report.fill(0); // byte 0 is report ID 0; zeros pad to the report length
        std::memcpy(report.data() + 1, data + done, n);
        if (!handle_ || !handle_->Write(report.data(), lengths_.output)) return false;
        done += n;
        // The device takes one report per 100 ms; no pause after the last one.
        if (done < length) WaitMs(static_cast<std::uint32_t>(reportPauseMs_), *clock_);
    }
    return true;
}

void CUsbCom::drainInput() {
    // What the device sent and nobody read (the rest of an aborted reply, the tail of a reply
    // cut short) is no reply to the command about to go out. The serial port purges its
    // queue for the same reason.
    available_ = position_ = 0;
    if (!handle_) return;
    for (int i = 0; i < kDrainReportsMax; ++i)
        if (handle_->Read(input_.data(), lengths_.input, 0) <= 0) break;
    input_.fill(0);
}

bool CUsbCom::SendBytes(const void* data, std::size_t length) {
    if (!OpenPort(false)) return false;
    // A send from inside a read's wait (the Run Test buttons) belongs to the exchange under
    // way: its reply bytes are still wanted.
    if (!reading_) drainInput();
    if (length == 0) return true;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (int attempt = 1; attempt <= kWriteAttempts; ++attempt) {
        // A failed attempt sends the whole data again, pieces already written included.
        if (writeAll(bytes, length)) return true;
        if (attempt < kWriteAttempts) WaitMs(kRetryPauseMs, *clock_);
    }
    ClosePort(); // the next operation searches for the device again
    return false;
}

bool CUsbCom::fetchReport(int timeoutMs) {
    if (!open_ || !handle_) return false;
    input_.fill(0);
    const std::size_t len = lengths_.input;
    int n = handle_->Read(input_.data(), len, 0);
    // Wait in steps of 100 ms, keeping the window alive and looking at the abort request
    // between steps. A time-out that is not a whole number of steps is rounded up.
    for (int remaining = timeoutMs; n == 0;) {
        n = handle_->Read(input_.data(), len, kWaitStepMs);
        if (n != 0) break;
        channel_->PumpMessages(kMessagesPerPass);
        if (abort_) return false;
        remaining -= kWaitStepMs;
        if (remaining <= 0) return false;
    }
    if (n < 0) {
        linkLost_ = true; // the device refuses reads: unplugged
        return false;
    }
    position_ = 1;
    available_ = static_cast<std::size_t>(
        std::count_if(input_.begin() + 1, input_.begin() + static_cast<std::ptrdiff_t>(len),
                      [](std::uint8_t b) { return b != 0; }));
    return available_ > 0;
}

bool CUsbCom::ReadBytes(void* buffer, std::size_t count, int timeoutMs) {
    const int timeout = timeoutMs < 0 ? defaultTimeoutMs_ : timeoutMs;
    linkLost_ = false;
    struct Reading {
        bool& flag;
        bool was;
        ~Reading() { flag = was; }
    } reading{reading_, reading_};
    reading_ = true;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        if (available_ == 0 && !fetchReport(timeout)) return false;
        // The payload is counted, not delimited: a zero inside it is handed out as it is.
        const std::size_t n = std::min(available_, count);
        std::memcpy(out, input_.data() + position_, n);
        out += n;
        position_ += n;
        available_ -= n;
        count -= n;
    }
    return true;
}

bool CUsbCom::ReadLine(std::string& line, std::size_t capacity, int timeoutMs) {
    line.clear();
    if (capacity <= 1) return false;
    for (;;) {
        char c = 0;
        if (!ReadBytes(&c, 1, timeoutMs)) return false;
        if (c == '\r') {
            // The byte after the carriage return always goes, with the caller's time-out;
            // when the line feed came in the same report it costs no wait.
            char lf = 0;
            ReadBytes(&lf, 1, timeoutMs);
            return true;
        }
        line.push_back(c == 0 ? ' ' : c);
        if (line.size() >= capacity - 1) return false;
    }
}

} // namespace lumo
