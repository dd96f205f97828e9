// HID report descriptors as the system gives them for a device.
#include "device/HidReportDescriptor.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::parseReportDescriptor(std::span<const std::uint8_t>(data, size));
    return 0;
}
