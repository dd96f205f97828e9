#pragma once
// CSerialCom: the byte transport over a serial port. It opens lazily on first use, discards
// unread input before every send, reads an exact count of bytes or one line within a time-out
// while keeping the user interface alive, and traces its traffic into serial.txt when the
// per-user trace folder exists. The port itself is the platform's, behind SerialBackend.

#include "device/DeviceSettings.h"
#include "device/SerialBackend.h"
#include "device/Transport.h"

#include <cstdio>
#include <memory>
#include <string>

namespace lumo {

// The warning when the port at path cannot be opened with errno err: "Can't open com port for
// device %s error=%d", and for a refused permission (EACCES, EPERM) a second line that says
// so and names the group to join: the group owning the port, or dialout.
std::string serialOpenErrorText(const std::string& path, int err);

class CSerialCom : public Transport {
  public:
    // backend: the serial ports to use; nullptr selects termios.
    explicit CSerialCom(std::unique_ptr<SerialBackend> backend = nullptr);
    ~CSerialCom() override;
    CSerialCom(const CSerialCom&) = delete;
    CSerialCom& operator=(const CSerialCom&) = delete;

    // Closes the port and takes port, device path, baud rate and trace folder from s; they
    // take effect at the next open.
    void Apply(const DeviceSettings& s);
    // Replaces the backend (closing the port); tests use a fake one.
    void SetBackend(std::unique_ptr<SerialBackend> backend);
    void SetPortNumber(int port) { portNumber_ = port; }
    void SetDevicePath(std::string path) { devicePath_ = std::move(path); }
    void SetBaudRate(int baud) { baudRate_ = baud; }
    // Folder for serial.txt; empty selects the per-user default.
    void SetTraceFolder(std::string folder) { traceFolder_ = std::move(folder); }
    // Open errors name the port and what to check (PortAdvice.h) instead of the permission
    // line alone; the application's boxes turn this on.
    void SetPortAdvice(bool on) { portAdvice_ = on; }
    // The time-out that -1 selects (3000 ms); tests shorten it.
    void SetDefaultTimeout(int ms) { defaultTimeoutMs_ = ms; }

    // /dev/ttyS(n-1) for port n, or the device path when one is set.
    std::string DevicePath() const;
    bool IsOpen() const { return port_ != nullptr; }
    bool IsTracing() const { return trace_ != nullptr; }

    bool OpenPort(bool showErrors) override;
    bool ClosePort() override;
    bool SendBytes(const void* data, std::size_t length) override;
    bool ReadBytes(void* buffer, std::size_t count, int timeoutMs) override;
    bool ReadLine(std::string& line, std::size_t capacity, int timeoutMs) override;
    bool IsUsb() const override { return false; }
    std::string PortName() const override { return DevicePath(); }
    std::string OpenError() const override { return openError_; }

  private:
    enum class Direction { None, Receive, Send };

    void openTrace();
    void trace(Direction dir, const char* data, std::size_t n);
    bool writePiece(const char* data, std::size_t n);
    // Sleeps until the port has input, ms have passed or a polling pass is over; never spins.
    // False when the line hung up or failed instead.
    bool waitReadable(std::uint32_t ms);

    int portNumber_ = 1;
    std::string devicePath_;
    int baudRate_ = 19200;
    std::unique_ptr<SerialBackend> backend_;
    std::unique_ptr<SerialPortHandle> port_;
    bool swallowLineFeed_ = true; // one more byte is consumed after a carriage return
    std::string traceFolder_;
    std::FILE* trace_ = nullptr;
    Direction lastDirection_ = Direction::None;
    int defaultTimeoutMs_ = 3000;
    bool portAdvice_ = false;
    PortChoice portChoice_ = PortChoice::Setup;
    std::string openError_; // the first line of the last open failure's warning
};

} // namespace lumo
