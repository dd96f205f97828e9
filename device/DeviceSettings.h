#pragma once
// The settings of the device link, filled by the application from its stored settings
// ("USBEnable", "ComPort", "ComDevice", the baud rate) at start-up and whenever the Setup
// dialog is confirmed, and handed to its DeviceContext. The device layer does not read the profile
// itself.

#include <string>

namespace lumo {

// Where the user chose the link, for the advice after a failure: the window's Application
// Setup, or lumo-cli's --serial and --usb.
enum class PortChoice { Setup, CommandLine };

struct DeviceSettings {
    bool usbEnable = true; // USB link instead of the serial port, read at every operation
    int comPort = 1;       // serial port n is /dev/ttyS(n-1) ...
    std::string comDevice; // ... unless this names a device path
    int baudRate = 19200;
    std::string traceFolder; // serial trace folder; empty: the per-user default
    PortChoice portChoice = PortChoice::Setup;
};

// The per-user folder whose existence turns the serial trace on: $XDG_STATE_HOME/lumo/trace,
// or ~/.local/state/lumo/trace. Empty when neither variable is set.
std::string defaultTraceFolder();

// The device path for the serial settings: comDevice when set, else /dev/ttyS(comPort-1).
std::string serialDevicePath(const DeviceSettings& s);

} // namespace lumo
