#pragma once
// The main window's device commands, registered with the application's command registry:
// Retrieve Test Record From Device, Transfer Test Plan to device and Retrieve Test Plan from
// device. They talk to the device through the application's DeviceContext and say in the
// status bar what they saved or sent.

#include <functional>
#include <optional>
#include <string>

namespace lumo {

class COdoApp;

class DeviceCommands {
  public:
    // Registers the commands with app's registry; they stay registered while this lives.
    explicit DeviceCommands(COdoApp& app);
    ~DeviceCommands();
    DeviceCommands(const DeviceCommands&) = delete;
    DeviceCommands& operator=(const DeviceCommands&) = delete;

    void OnRetrieveTest();
    void OnTransferPlan();
    void OnRetrievePlan();

    // Asks for a plan file to open, starting in the given folder; nothing when cancelled.
    std::function<std::optional<std::string>(const std::string& folder)> choosePlanFile;

  private:
    // What a command did, in the main window's status bar; nothing for an empty text.
    void showStatus(const std::string& text);

    COdoApp& app_;
};

} // namespace lumo
