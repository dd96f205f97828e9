#pragma once
// The run engine's link to a real device: the buttons' bytes go out through
// ZedDevice::SendCommand, the attention exchange is ZedDevice::Attention, and the lines come
// from ZedDevice::ReadReplyLine. The dialog and `lumo-cli device run-test` both use it.

#include "execution/RunEngine.h"

namespace lumo {

class ZedDevice;

class DeviceRunLink : public RunSender, public RunLineSource {
  public:
    explicit DeviceRunLink(ZedDevice& zed) : zed_(zed) {}

    bool Attention() override;
    bool Send(std::string_view bytes) override;
    // One line of at most 255 characters with the link's default time-out.
    bool ReadLine(std::string& line) override;
    // Asks the read under way to stop at its next polling pass. Outside a read it does
    // nothing, so no abort request is left behind for the next exchange.
    void InterruptRead() override;
    // True when the device's link is gone; the port is closed then.
    bool LinkLost() override;
    // The serial port's path, or "USB".
    std::string LinkName() const override;

  private:
    ZedDevice& zed_;
    bool reading_ = false;
};

} // namespace lumo
