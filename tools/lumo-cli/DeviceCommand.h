#pragma once
// The commands under "lumo-cli device". Each runs on a DeviceContext made for it from the device
// options (--serial PATH or --usb, --baud N) and closed when it ends.

#include "tools/lumo-cli/CommandSet.h"

namespace lumo {
class DeviceContext;
}

namespace lumo::cli {

// The routine of a device command.
using DeviceRun = std::function<ExitStatus(DeviceContext& device, Io& io)>;

// The "device" group and its link options.
class DeviceCommands {
  public:
    explicit DeviceCommands(CommandSet& commands);

    // Declares "device NAME"; add its options and arguments to the app returned.
    CLI::App& add(const std::string& name, const std::string& description, DeviceRun run);

    // Storage for a device command's options (as CommandSet::keep).
    template <typename T> T& keep() { return group_.keep<T>(); }

  private:
    struct Link {
        std::string serialPath;
        bool usb = false;
        int baud = 19200;
    };
    CommandSet group_;
    Link& link_;
};

// run-test (RunTestCommand.cpp).
void addRunTestCommand(DeviceCommands& device);

} // namespace lumo::cli
