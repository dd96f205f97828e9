#pragma once
// The main window's command "Run Test", registered with the application's command registry:
// a plan file from the plan folder, the question whether to run it, the Run Test dialog on
// the application's device, and on OK the record of the run opened as the document.

#include <functional>
#include <optional>
#include <string>

namespace lumo {

class COdoApp;
class dlgRunTest;

class RunTestCommand {
  public:
    // Registers the command with app's registry (always enabled); it stays registered while
    // this lives.
    explicit RunTestCommand(COdoApp& app);
    ~RunTestCommand();
    RunTestCommand(const RunTestCommand&) = delete;
    RunTestCommand& operator=(const RunTestCommand&) = delete;

    void OnRunTest();

    // Asks for a plan file to run, starting in the given folder; nothing when cancelled.
    std::function<std::optional<std::string>(const std::string& folder)> choosePlanFile;
    // Runs the Run Test dialog modally; true for OK. Tests drive the dialog instead.
    std::function<bool(dlgRunTest&)> runDialog;

  private:
    COdoApp& app_;
};

} // namespace lumo
