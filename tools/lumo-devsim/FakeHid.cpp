/*
 * Stands in for a USB HID device in memory, so host code can be run without hardware. A write is
 * recorded, its payload is fed to the engine, and the replies are cut into input reports with a
 * time at which each becomes readable; a read waits for the front report to reach that time.
 * Handles share their device's queue and counters, which m_ guards, and the backend finds devices
 * by path.
 */
#include "tools/lumo-devsim/FakeHid.h"

#include <algorithm>
#include <cstring>

namespace lumo::sim {

// The engine is not owned and must outlive the device; with a null engine, writes are recorded but
// nothing answers. The counter gives each device its own path, "fakehid:1", "fakehid:2" and so on.
FakeHidDevice::FakeHidDevice(std::uint16_t vendor, std::uint16_t product, DeviceEngine* engine,
                             HidReportLengths lengths)
    : engine_(engine), lengths_(lengths) {
    static int serial = 0;
    info_ = {"fakehid:" + std::to_string(++serial), vendor, product};
}

// The caller holds m_. Byte 0 of a report is left zero for the report ID, so the input length must
// be at least 2. With 65-byte reports, a 100-byte reply becomes two, carrying 64 and 36 bytes, the
// second padded with zeros.
void FakeHidDevice::queueReplyLocked(const std::string& bytes, Clock::time_point at) {
    const std::size_t per = lengths_.input - 1;
    for (std::size_t i = 0; i < bytes.size(); i += per) {
        Report r{std::vector<std::uint8_t>(lengths_.input, 0), at};
        const std::size_t n = std::min(per, bytes.size() - i);
        std::memcpy(r.bytes.data() + 1, bytes.data() + i, n);
        input_.push_back(std::move(r));
    }
    cv_.notify_all();
}

// Makes exactly one report and cuts a payload that does not fit. It is ready at once but still
// queues behind a delayed reply.
void FakeHidDevice::QueueInput(std::string_view payload) {
    std::lock_guard l(m_);
    Report r{std::vector<std::uint8_t>(lengths_.input, 0), Clock::now()};
    std::memcpy(r.bytes.data() + 1, payload.data(), std::min(payload.size(), lengths_.input - 1));
    input_.push_back(std::move(r));
    cv_.notify_all();
}

// FailWrites(2, 1) lets one write through, fails the next two and then succeeds again.
void FakeHidDevice::FailWrites(int n, int afterOk) {
    std::lock_guard l(m_);
    failWrites_ = n;
    okBeforeFailing_ = afterOk;
}

void FakeHidDevice::SetFaults(const Faults& f) {
    std::lock_guard l(m_);
    faults_ = f;
}

void FakeHidDevice::SetUnopenable(bool on) {
    std::lock_guard l(m_);
    unopenable_ = on;
}

std::vector<FakeHidDevice::Write> FakeHidDevice::Writes() const {
    std::lock_guard l(m_);
    return writes_;
}

int FakeHidDevice::ReadCalls() const {
    std::lock_guard l(m_);
    return readCalls_;
}

int FakeHidDevice::OpenCount() const {
    std::lock_guard l(m_);
    return opens_;
}

// Skips the report ID and stops at the first zero, taken as padding. Failed writes are included.
std::string FakeHidDevice::WrittenText() const {
    std::lock_guard l(m_);
    std::string out;
    for (const Write& w : writes_)
        for (std::size_t i = 1; i < w.report.size() && w.report[i] != 0; ++i)
            out.push_back(static_cast<char>(w.report[i]));
    return out;
}

bool FakeHidDevice::write(const std::uint8_t* report, std::size_t length) {
    std::lock_guard l(m_);
    // Recorded before the failure check, so a failed write shows up in Writes although the engine
    // never sees it.
    writes_.push_back({std::vector<std::uint8_t>(report, report + length), Clock::now()});
    if (okBeforeFailing_ > 0)
        --okBeforeFailing_;
    else if (failWrites_ > 0) {
        --failWrites_;
        return false;
    }
    if (!engine_) return true;
    std::string payload;
    for (std::size_t i = 1; i < length && report[i] != 0; ++i)
        payload.push_back(static_cast<char>(report[i]));
    // m_ stays held while the engine runs, so its onPlanStored callback must not call a locking
    // method of this device.
    for (const Reply& r : engine_->Feed(payload)) {
        // An attention starts the device afresh: a reply it has not sent yet is dropped. The
        // reports already sent wait in the host's queue until the host reads them.
        if (r.command == 'B') {
            const auto now = Clock::now();
            std::erase_if(input_, [now](const Report& q) { return q.readyAt > now; });
        }
        const std::string bytes = applyFaults(faults_, r, noiseSeed_);
        const int delay = faultApplies(faults_, r) ? faults_.delayMs : 0;
        queueReplyLocked(bytes, Clock::now() + std::chrono::milliseconds(delay));
    }
    return true;
}

int FakeHidDevice::read(std::uint8_t* buf, std::size_t length, int timeoutMs) {
    std::unique_lock l(m_);
    ++readCalls_;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Only the front report is looked at, so a delayed reply holds back later ones and order
        // is kept. Testing this before the deadline lets a timeout of 0 fetch a report that is
        // ready.
        if (!input_.empty() && input_.front().readyAt <= Clock::now()) break;
        auto wakeAt = deadline;
        if (!input_.empty()) wakeAt = std::min(wakeAt, input_.front().readyAt);
        if (Clock::now() >= deadline) return 0;
        // Releases m_ so that a write can queue a reply and wake this thread. With a timeout of
        // 100 ms and a front report due in 30, it sleeps about 30.
        cv_.wait_until(l, wakeAt);
    }
    Report r = std::move(input_.front());
    input_.pop_front();
    // If the buffer is shorter than the report, the rest is lost, as the report has left the
    // queue.
    const std::size_t n = std::min(length, r.bytes.size());
    std::memcpy(buf, r.bytes.data(), n);
    return static_cast<int>(n);
}

class FakeHidHandle : public HidHandle {
  public:
    explicit FakeHidHandle(std::shared_ptr<FakeHidDevice> d) : d_(std::move(d)) {}
    HidReportLengths ReportLengths() const override { return d_->lengths_; }
    bool Write(const std::uint8_t* report, std::size_t length) override {
        return d_->write(report, length);
    }
    int Read(std::uint8_t* buf, std::size_t length, int timeoutMs) override {
        return d_->read(buf, length, timeoutMs);
    }

  private:
    // Shared ownership keeps the device alive while a handle is open, even after the backend is
    // gone.
    std::shared_ptr<FakeHidDevice> d_;
};

FakeHidBackend::FakeHidBackend(std::vector<std::shared_ptr<FakeHidDevice>> devices)
    : devices_(std::move(devices)) {}

std::vector<HidDeviceInfo> FakeHidBackend::Enumerate() {
    std::vector<HidDeviceInfo> out;
    for (const auto& d : devices_)
        out.push_back(d->Info());
    return out;
}

std::unique_ptr<HidHandle> FakeHidBackend::Open(const std::string& path) {
    for (const auto& d : devices_)
        if (d->Info().path == path) {
            std::lock_guard l(d->m_);
            // An unopenable device is still enumerated, is not counted as opened, and handles
            // opened earlier keep working.
            if (d->unopenable_) return nullptr;
            ++d->opens_;
            return std::make_unique<FakeHidHandle>(d);
        }
    return nullptr;
}

} // namespace lumo::sim
