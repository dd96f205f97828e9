#pragma once
// The seam between the USB transport and the platform's HID access: enumerate, open, write
// an output report, read an input report with a time-out, close (by destroying the handle).
// The real backend is hidapi; tests and the simulator plug in a fake device.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumo {

struct HidDeviceInfo {
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// Report lengths in bytes, each counting the report ID byte.
struct HidReportLengths {
    std::size_t input = 65;
    std::size_t output = 65;
};

class HidHandle {
  public:
    virtual ~HidHandle() = default;
    virtual HidReportLengths ReportLengths() const = 0;
    // Writes one output report (byte 0 is the report ID). False when the write failed.
    virtual bool Write(const std::uint8_t* report, std::size_t length) = 0;
    // Reads one input report into buf, byte 0 the report ID, the payload from byte 1, within
    // timeoutMs (0: only a report that is already there). Returns the bytes stored, 0 when
    // no report came in time, -1 when the device refused the read.
    virtual int Read(std::uint8_t* buf, std::size_t length, int timeoutMs) = 0;
};

class HidBackend {
  public:
    virtual ~HidBackend() = default;
    // Present HID interfaces, in the platform's order.
    virtual std::vector<HidDeviceInfo> Enumerate() = 0;
    // nullptr when the device cannot be opened.
    virtual std::unique_ptr<HidHandle> Open(const std::string& path) = 0;
};

// The hidapi (hidraw) backend.
std::unique_ptr<HidBackend> makeHidapiBackend();

} // namespace lumo
