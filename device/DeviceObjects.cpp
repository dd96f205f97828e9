// The process's single device objects, created on first use and living until exit.

#include "DeviceSettings.h"
#include "SerialTransport.h"
#include "UsbTransport.h"
#include "ZedDevice.h"

namespace lumo {

CSerialCom& serialCom() {
    static CSerialCom instance;
    return instance;
}

CUsbCom& usbCom() {
    static CUsbCom instance;
    return instance;
}

ZedDevice& zedDevice() {
    static ZedDevice instance(serialCom(), usbCom(), deviceSettings());
    return instance;
}

} // namespace lumo
