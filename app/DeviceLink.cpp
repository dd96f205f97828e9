/*
 * Copies the stored link settings into a DeviceSettings, turning a nonzero usbEnable into true.
 */
#include "app/DeviceLink.h"

namespace lumo {

DeviceSettings deviceSettingsOf(const CAppInfo& info) {
    DeviceSettings d;
    d.usbEnable = info.usbEnable != 0;
    d.comPort = info.comPort;
    d.comDevice = info.comDevice;
    d.baudRate = info.baudRate;
    return d;
}

} // namespace lumo
