#pragma once
// CUsbCom: the byte transport over the device's USB HID interface. Outgoing bytes go out as
// output reports of at most 60 payload bytes; incoming reports are counted, not delimited:
// their payload is their non-zero bytes. Input reports not read before a command are
// discarded when it is sent. It shows no messages; the protocol layer reports every failure.

#include "device/HidBackend.h"
#include "device/Transport.h"

#include <array>
#include <memory>

namespace lumo {

inline constexpr std::uint16_t kUsbVendorId = 0x1666;
inline constexpr std::uint16_t kUsbProductFirst = 0x8001;
inline constexpr std::uint16_t kUsbProductLast = 0x800F;
inline constexpr std::size_t kUsbPayloadPerReport = 60;
inline constexpr std::size_t kUsbMaxInputReport = 8192;
inline constexpr std::size_t kUsbMaxOutputReport = 256;

class CUsbCom : public Transport {
  public:
    // backend: the HID access to use; nullptr selects hidapi.
    explicit CUsbCom(std::unique_ptr<HidBackend> backend = nullptr);
    ~CUsbCom() override;
    CUsbCom(const CUsbCom&) = delete;
    CUsbCom& operator=(const CUsbCom&) = delete;

    // Replaces the backend (closing the device); the simulator and tests use a fake one.
    void SetBackend(std::unique_ptr<HidBackend> backend);
    // The wait that -1 selects (8000 ms per report); tests shorten it.
    void SetDefaultTimeout(int ms) { defaultTimeoutMs_ = ms; }
    // The pause between output reports (100 ms); the device needs it to take each report.
    void SetReportPause(int ms) { reportPauseMs_ = ms; }

    // Opens the first device with our vendor identifier and a product identifier in range.
    bool FindDevice();
    bool IsOpen() const { return open_; }
    HidReportLengths ReportLengths() const { return lengths_; }

    bool OpenPort(bool showErrors) override;
    bool ClosePort() override;
    bool SendBytes(const void* data, std::size_t length) override;
    bool ReadBytes(void* buffer, std::size_t count, int timeoutMs) override;
    bool ReadLine(std::string& line, std::size_t capacity, int timeoutMs) override;
    bool IsUsb() const override { return true; }
    std::string PortName() const override { return "USB"; }

  private:
    bool fetchReport(int timeoutMs);
    bool writeAll(const std::uint8_t* data, std::size_t length);
    // Discards the input reports already received and the rest of the last one.
    void drainInput();

    std::unique_ptr<HidBackend> backend_;
    std::unique_ptr<HidHandle> handle_;
    HidReportLengths lengths_;
    bool open_ = false;
    std::size_t available_ = 0;
    std::size_t position_ = 0;
    std::array<std::uint8_t, kUsbMaxInputReport> input_{};
    int defaultTimeoutMs_ = 8000;
    int reportPauseMs_ = 100;
    bool reading_ = false; // a read is under way (its wait dispatches window messages)
};

} // namespace lumo
