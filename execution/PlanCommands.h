#pragma once
// The main window's plan editor commands, registered with the application's command
// registry: Create Test Plan and Modify Test Plan. A plan file named on the command line
// (a double-click on a ".plan" in the file manager) opens in the same editor.

#include <functional>
#include <optional>
#include <string>

namespace lumo {

class COdoApp;
class luTestPlan;

class PlanCommands {
  public:
    // Registers the commands and the ".plan" opener with app; they stay registered while this
    // lives.
    explicit PlanCommands(COdoApp& app);
    ~PlanCommands();
    PlanCommands(const PlanCommands&) = delete;
    PlanCommands& operator=(const PlanCommands&) = delete;

    // The Test Plan dialog on a new plan.
    void OnCreatePlan();
    // The Test Plan dialog on a plan file the user picks in the plan folder.
    void OnModifyPlan();
    // The Test Plan dialog on the plan file at path, Save offering that file. False, after
    // "Unable to load test plan", when the file cannot be read as a plan.
    bool OpenPlanFile(const std::string& path);

    // Asks for a plan file to open, starting in the given folder; nothing when cancelled.
    std::function<std::optional<std::string>(const std::string& folder)> choosePlanFile;

  private:
    // Shows the dialog on plan; file: the plan's file, for the title and, when offerOnSave,
    // what Save offers first (empty: the plan folder).
    void editPlan(luTestPlan& plan, const std::string& file, bool offerOnSave = true);

    COdoApp& app_;
};

} // namespace lumo
