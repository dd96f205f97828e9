#pragma once
// lumo-devsim's device served on a pseudo-terminal, for tests and benchmarks: the simulated
// device alone (a program or the application opens the terminal itself), or with the PC's
// serial port and protocol pointed at it. Time-outs stay the protocol's own; a test shortens them.

#include "device/DeviceSettings.h"
#include "device/SerialTransport.h"
#include "device/UsbTransport.h"
#include "device/ZedDevice.h"
#include "tools/lumo-devsim/DeviceEngine.h"
#include "tools/lumo-devsim/PtyServer.h"

#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace lumo::test {

// The simulated device on a pseudo-terminal, reached through a name of its own (a link in a
// private folder), as a USB serial adapter has one: unplug() takes the device and its name
// away for good. The terminal's own /dev/pts number goes back to the system when the server
// stops and may be handed at once to another test running beside this one; a port opened by
// that number afterwards would talk to the other test's device.
class SimulatorPty {
  public:
    explicit SimulatorPty(const DeviceModel& model = sim::simulatedModel("M400X"))
        : engine(model), server(engine) {}
    ~SimulatorPty() {
        server.Stop();
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }
    SimulatorPty(const SimulatorPty&) = delete;
    SimulatorPty& operator=(const SimulatorPty&) = delete;

    // Serves the device; false with the reason when no pseudo-terminal or name can be had.
    bool start(std::string& error) {
        if (!server.Start(error)) return false;
        char folder[] = "/tmp/lumo-sim-XXXXXX";
        if (!::mkdtemp(folder)) {
            error = "cannot make a folder for the device's name";
            return false;
        }
        folder_ = folder;
        path_ = folder_ + "/ttyLUMO";
        std::error_code ec;
        std::filesystem::create_symlink(server.Path(), path_, ec);
        if (ec) error = "cannot name the device " + path_ + ": " + ec.message();
        return !ec;
    }
    // The port's name: the device's link (the terminal's own name before start()).
    const std::string& path() const { return path_.empty() ? server.Path() : path_; }
    // The device goes away as a pulled adapter does: it stops, and its name is gone.
    void unplug() {
        server.Stop();
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove(path_, ec);
    }

    sim::DeviceEngine engine;
    sim::PtyServer server;

  private:
    std::string folder_, path_;
};

// The simulated device and a ZedDevice talking to it over the serial port (USB off).
class SimulatorLink : public SimulatorPty {
  public:
    explicit SimulatorLink(const DeviceModel& model = sim::simulatedModel("M400X"))
        : SimulatorPty(model), zed(serial, usb, settings) {
        settings.usbEnable = false;
        usb.SetBackend(nullptr);
    }
    ~SimulatorLink() { serial.ClosePort(); }
    SimulatorLink(const SimulatorLink&) = delete;
    SimulatorLink& operator=(const SimulatorLink&) = delete;

    // Serves the device and points the serial port at it; a trace folder, when given, keeps
    // the port's trace out of the user's folders.
    bool start(std::string& error, const std::string& traceFolder = {}) {
        const bool started = SimulatorPty::start(error);
        serial.SetDevicePath(path());
        if (!traceFolder.empty()) serial.SetTraceFolder(traceFolder);
        return started;
    }

    DeviceSettings settings;
    CSerialCom serial;
    CUsbCom usb;
    ZedDevice zed;
};

} // namespace lumo::test
