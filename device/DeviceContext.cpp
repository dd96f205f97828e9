/*
 * Passes each change of settings, clock or advice on to the members it concerns, and closes both
 * links together.
 */
#include "device/DeviceContext.h"

#include "device/HidBackend.h"

namespace lumo {

// zed_ is built from the other three, so it must stay declared after them.
DeviceContext::DeviceContext(const DeviceSettings& initial, std::unique_ptr<HidBackend> usbBackend)
    : settings_(initial), usb_(std::move(usbBackend)), zed_(serial_, usb_, settings_) {
    serial_.Apply(settings_);
}

void DeviceContext::Apply(const DeviceSettings& s) {
    settings_ = s;
    serial_.Apply(settings_);
}

void DeviceContext::SetPortAdvice(bool on) {
    zed_.portAdvice = on;
    serial_.SetPortAdvice(on);
}

void DeviceContext::SetClock(DeviceClock& clock) {
    serial_.SetClock(clock);
    usb_.SetClock(clock);
}

void DeviceContext::Close() {
    serial_.ClosePort();
    usb_.ClosePort();
}

} // namespace lumo
