#include "execution/DeviceRunLink.h"

#include "device/Transport.h"
#include "device/ZedDevice.h"

namespace lumo {
namespace {

constexpr std::size_t kRunLineCapacity = 256;

} // namespace

bool DeviceRunLink::Attention() {
    return zed_.Attention(true);
}

bool DeviceRunLink::Send(std::string_view bytes) {
    return zed_.SendCommand(bytes);
}

bool DeviceRunLink::ReadLine(std::string& line) {
    // Set before the call, because an interrupt is dropped while this is false.
    reading_ = true;
    const bool ok = zed_.ReadReplyLine(line, kRunLineCapacity, -1);
    reading_ = false;
    zed_.SetAbort(false); // an interrupted read leaves nothing behind
    return ok;
}

bool DeviceRunLink::LinkLost() {
    if (!zed_.LinkLost()) return false;
    // The run stops on it; the dead port is closed, as after every other lost exchange, so
    // the next command opens it afresh instead of failing once on the old handle.
    zed_.closeLostLink();
    return true;
}

std::string DeviceRunLink::LinkName() const {
    return zed_.Active().PortName();
}

void DeviceRunLink::InterruptRead() {
    if (reading_) zed_.SetAbort(true);
}

} // namespace lumo
