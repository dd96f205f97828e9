#pragma once
// The main window's command "Run Test", registered with the application's command registry:
// a plan file from the plan folder, the question whether to run it, the question about a
// run's record still shown without a name, the CT's serial number and the operator, the Run
// Test dialog on the application's device, and on OK the record of the run opened as the
// document. A record that could not be written stays shown, unsaved, and Save As is offered.

#include "execution/dlgRunHeader.h"

#include <functional>
#include <optional>
#include <string>

namespace lumo {

class COdoApp;
class SettingsStore;

// Where the run writes its record: "RunTest.tst-lumo" in the record folder (the current
// folder when none is set).
std::string runRecordPath(const std::string& recordFolder);

// The serial number and operator of the last run, as the profile keeps them.
RunHeaderTexts lastRunHeader(SettingsStore& store);
void rememberRunHeader(SettingsStore& store, const RunHeaderTexts& texts);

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
    // Asks for the CT's serial number and the operator, starting from the given texts;
    // nothing when cancelled (the run does not start).
    std::function<std::optional<RunHeaderTexts>(const RunHeaderTexts&)> askRunHeader;

  private:
    COdoApp& app_;
};

} // namespace lumo
