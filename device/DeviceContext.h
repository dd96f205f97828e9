#pragma once
// DeviceContext: the device link of one program run: its settings, the serial port, the USB
// link and the ZedDevice over them. The application owns one for its whole run and hands it by
// reference to whatever talks to the device; `lumo-cli device` and the tests make their own.

#include "device/DeviceSettings.h"
#include "device/SerialTransport.h"
#include "device/UsbTransport.h"
#include "device/ZedDevice.h"

#include <memory>

namespace lumo {

class DeviceClock;
class HidBackend;

class DeviceContext {
  public:
    // usbBackend: the HID layer the USB link runs on; null selects the system's (hidapi).
    explicit DeviceContext(const DeviceSettings& initial = {},
                           std::unique_ptr<HidBackend> usbBackend = nullptr);
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // Takes new link settings: the serial port closes and reopens with them at its next use;
    // the USB choice is read at every operation.
    void Apply(const DeviceSettings& s);
    // Closes both links (the end of a command-line run, a test).
    void Close();
    // Failures where the device does not answer or its port cannot be opened add the port
    // used and what to check to their message (the application's boxes; off by default).
    void SetPortAdvice(bool on);
    // Both links' time-outs, pauses and waits run on this clock (the system's until set); it
    // must outlive the context.
    void SetClock(DeviceClock& clock);
    // The channel the device's messages, its please-wait box and the links' waits speak to:
    // the console's until the owner hands its own (the window, a test's scripted one). It must
    // outlive the context. Operations on the device that tell the user something use it too.
    void SetChannel(UserInterface& channel) { zed_.SetChannel(channel); }
    UserInterface& channel() const { return zed_.Channel(); }

    const DeviceSettings& settings() const { return settings_; }
    CSerialCom& serial() { return serial_; }
    CUsbCom& usb() { return usb_; }
    ZedDevice& zed() { return zed_; }

  private:
    DeviceSettings settings_;
    CSerialCom serial_;
    CUsbCom usb_;
    ZedDevice zed_;
};

} // namespace lumo
