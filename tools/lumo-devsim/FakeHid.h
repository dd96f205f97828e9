#pragma once
// A HID backend without hardware: devices with chosen identifiers and report lengths. A
// device either serves a DeviceEngine (the simulator's USB side) or is driven by hand: a
// test queues the input reports it should return and looks at the output reports written.

#include "device/HidBackend.h"
#include "tools/lumo-devsim/DeviceEngine.h"
#include "tools/lumo-devsim/Faults.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace lumo::sim {

class FakeHidDevice {
  public:
    using Clock = std::chrono::steady_clock;

    FakeHidDevice(std::uint16_t vendor, std::uint16_t product, DeviceEngine* engine = nullptr,
                  HidReportLengths lengths = {});

    // Queues one input report: payload from byte 1, zeros up to the input length.
    void QueueInput(std::string_view payload);
    // The next n writes fail, after `afterOk` more writes have succeeded.
    void FailWrites(int n, int afterOk = 0);
    void SetFaults(const Faults& f);
    // Opening fails while set.
    void SetUnopenable(bool on);

    struct Write {
        std::vector<std::uint8_t> report;
        Clock::time_point at;
    };
    std::vector<Write> Writes() const;
    int ReadCalls() const;
    int OpenCount() const;
    // Payload bytes written so far (each report up to its first zero).
    std::string WrittenText() const;

    const HidDeviceInfo& Info() const { return info_; }

  private:
    friend class FakeHidBackend;
    friend class FakeHidHandle;
    bool write(const std::uint8_t* report, std::size_t length);
    int read(std::uint8_t* buf, std::size_t length, int timeoutMs);
    void queueReplyLocked(const std::string& bytes, Clock::time_point at);

    HidDeviceInfo info_;
    DeviceEngine* engine_;
    HidReportLengths lengths_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    struct Report {
        std::vector<std::uint8_t> bytes;
        Clock::time_point readyAt;
    };
    std::deque<Report> input_;
    std::vector<Write> writes_;
    int failWrites_ = 0;
    int okBeforeFailing_ = 0;
    int readCalls_ = 0;
    int opens_ = 0;
    bool unopenable_ = false;
    Faults faults_;
    unsigned noiseSeed_ = 7;
};

class FakeHidBackend : public HidBackend {
  public:
    explicit FakeHidBackend(std::vector<std::shared_ptr<FakeHidDevice>> devices = {});
    void Add(std::shared_ptr<FakeHidDevice> d) { devices_.push_back(std::move(d)); }
    std::vector<HidDeviceInfo> Enumerate() override;
    std::unique_ptr<HidHandle> Open(const std::string& path) override;

  private:
    std::vector<std::shared_ptr<FakeHidDevice>> devices_;
};

} // namespace lumo::sim
