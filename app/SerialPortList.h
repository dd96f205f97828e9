#pragma once
// The serial ports a user can pick in the Application Setup dialog, and how a picked device
// path maps onto the stored port number and device path: /dev/ttyS(n-1) is port n, any
// other path is kept as the device path.

#include <string>
#include <vector>

namespace lumo {

// The serial devices present in devFolder: ttyS*, then ttyUSB*, then ttyACM*, each group in
// number order.
std::vector<std::string> listSerialPorts(const std::string& devFolder = "/dev");

// The device path a port setting names: the device path when set, else /dev/ttyS(port-1).
std::string serialPortPath(int comPort, const std::string& comDevice);

// Splits a chosen device path into the stored pair. /dev/ttyS<k> gives port k+1 and no
// device path; any other path keeps the port and becomes the device path. An empty choice
// changes nothing.
void takeSerialPortPath(const std::string& path, int& comPort, std::string& comDevice);

} // namespace lumo
