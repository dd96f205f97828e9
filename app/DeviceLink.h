#pragma once
// The device link settings that the stored settings ask for ("USBEnable", "ComPort",
// "ComDevice", the baud rate), as the application hands them to its DeviceContext at start-up
// and after Application Setup.

#include "app/settings/CAppInfo.h"
#include "device/DeviceSettings.h"

namespace lumo {

DeviceSettings deviceSettingsOf(const CAppInfo& info);

} // namespace lumo
