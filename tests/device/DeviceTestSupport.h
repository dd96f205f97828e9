#pragma once
// Helpers for the device tests: a bare pseudo-terminal whose far end the test plays by
// hand, and a serial link to the simulator with short time-outs.

#include "device/DeviceSettings.h"
#include "device/SerialTransport.h"
#include "device/UsbTransport.h"
#include "device/ZedDevice.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestSupport.h"
#include "tools/lumo-devsim/DeviceEngine.h"
#include "tools/lumo-devsim/PtyServer.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace lumo::test {

// Short waits keep the suite fast; the device's own values are covered where they matter.
inline constexpr int kShortTimeoutMs = 250;

// A pseudo-terminal; the test writes what the device would send and reads what the PC sent.
class RawPty {
  public:
    RawPty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::grantpt(master_);
        ::unlockpt(master_);
        char name[128] = {};
        ::ptsname_r(master_, name, sizeof name);
        path_ = name;
        hold_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        ::tcgetattr(hold_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(hold_, TCSANOW, &tio);
    }
    ~RawPty() {
        ::close(hold_);
        ::close(master_);
    }
    const std::string& path() const { return path_; }
    void send(std::string_view bytes) {
        EXPECT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // What the PC wrote, waiting up to waitMs for at least `atLeast` bytes.
    std::string received(std::size_t atLeast = 1, int waitMs = 500) {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (out.size() < atLeast && std::chrono::steady_clock::now() < end) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
    // The device's side closes, as when the simulator ends or a serial adapter is pulled.
    void hangUp() {
        ::close(master_);
        master_ = -1;
    }
    // Waits until the PC side has `n` bytes queued for reading.
    void waitQueued(int n) {
        for (int i = 0; i < 100; ++i) {
            int q = 0;
            ::ioctl(hold_, FIONREAD, &q);
            if (q >= n) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

  private:
    int master_ = -1;
    int hold_ = -1;
    std::string path_;
};

// A serial port on a path with test time-outs and a private trace folder.
inline void configureSerial(CSerialCom& com, const std::string& path,
                            const std::string& traceFolder) {
    com.SetDevicePath(path);
    com.SetTraceFolder(traceFolder);
    com.SetDefaultTimeout(kShortTimeoutMs);
}

inline void shortenProtocol(ZedDevice& zed) {
    zed.timeouts.attentionMs = kShortTimeoutMs;
    zed.timeouts.uploadMs = kShortTimeoutMs;
    zed.timeouts.recordPauseMs = 20;
}

// The simulator on a pseudo-terminal and a ZedDevice talking to it over the serial port.
class SerialSimFixture : public ::testing::Test {
  protected:
    SerialSimFixture() {
        std::string error;
        EXPECT_TRUE(link.start(error, (dir.path() / "no-trace").string())) << error;
        serial.SetDefaultTimeout(kShortTimeoutMs);
        shortenProtocol(zed);
        zed.SetChannel(ui);
    }

    TempDir dir;
    ScriptedUserInterface ui;
    SimulatorLink link;
    sim::DeviceEngine& engine = link.engine;
    sim::PtyServer& server = link.server;
    DeviceSettings& settings = link.settings;
    CSerialCom& serial = link.serial;
    CUsbCom& usb = link.usb;
    ZedDevice& zed = link.zed;
};

inline std::vector<std::string> texts(const ScriptedUserInterface& ui) {
    std::vector<std::string> out;
    for (const auto& m : ui.messages)
        out.push_back(m.caption + ": " + m.text);
    return out;
}

} // namespace lumo::test
