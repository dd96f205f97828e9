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

#include <string>

namespace lumo::test {

// The simulated device on a pseudo-terminal.
class SimulatorPty {
  public:
    explicit SimulatorPty(sim::Banner banner = sim::Banner::M400X)
        : engine(banner), server(engine) {}
    // Serves the device; false with the reason when no pseudo-terminal can be had.
    bool start(std::string& error) { return server.Start(error); }
    const std::string& path() const { return server.Path(); }

    sim::DeviceEngine engine;
    sim::PtyServer server;
};

// The simulated device and a ZedDevice talking to it over the serial port (USB off).
class SimulatorLink : public SimulatorPty {
  public:
    explicit SimulatorLink(sim::Banner banner = sim::Banner::M400X)
        : SimulatorPty(banner), zed(serial, usb, settings) {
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
        serial.SetDevicePath(server.Path());
        if (!traceFolder.empty()) serial.SetTraceFolder(traceFolder);
        return started;
    }

    DeviceSettings settings;
    CSerialCom serial;
    CUsbCom usb;
    ZedDevice zed;
};

} // namespace lumo::test
