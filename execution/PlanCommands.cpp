/*
 * Creates, modifies and opens test plans; all three routes end in editPlan, which runs the plan
 * dialog on a plan local to the caller. Modifying and opening load the file first and stop with a
 * message if that fails, so no dialog appears for it. The constructor registers two commands and a
 * file opener, which the destructor removes.
 */
#include "execution/PlanCommands.h"
#include "execution/PlanFileDialog.h"

#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/CommandIds.h"
#include "app/DialogRunner.h"
#include "core/UserInterface.h"
#include "execution/dlgTestPlan.h"
#include "records/luTestPlan.h"

namespace lumo {

namespace {

constexpr const char* kPlanExtension = ".plan";

} // namespace

PlanCommands::PlanCommands(COdoApp& app) : app_(app) {
    // The main window is looked up at each call, not at construction.
    choosePlanFile = [this](const std::string& folder) {
        return askPlanFile(app_.mainFrame(), folder);
    };
    CommandRegistry& r = app_.commands();
    r.add(cmd::CreatePlan, [this] { OnCreatePlan(); });
    r.add(cmd::ModifyPlan, [this] { OnModifyPlan(); });
    app_.addFileOpener(kPlanExtension,
                       [this](const std::string& path) { return OpenPlanFile(path); });
}

// The registered handlers capture this, so they must go before the object does, and app must
// outlive it.
PlanCommands::~PlanCommands() {
    CommandRegistry& r = app_.commands();
    for (const int id : {cmd::CreatePlan, cmd::ModifyPlan})
        r.remove(id);
    app_.removeFileOpener(kPlanExtension);
}

void PlanCommands::OnCreatePlan() {
    luTestPlan plan;
    editPlan(plan, {});
}

void PlanCommands::OnModifyPlan() {
    const auto file = choosePlanFile(app_.appInfo.planPath);
    if (!file) return;
    luTestPlan plan;
    if (!plan.load(*file)) {
        app_.channel().ShowMessage("Unable to load test plan");
        return;
    }
    // Save starts in the plan folder, as for a new plan; the title names the file.
    editPlan(plan, *file, false);
}

// True means the plan loaded and its dialog ran, even if the user cancelled or saved nothing.
bool PlanCommands::OpenPlanFile(const std::string& path) {
    luTestPlan plan;
    if (!plan.load(path)) {
        app_.channel().ShowMessage("Unable to load test plan");
        return false;
    }
    editPlan(plan, path);
    return true;
}

void PlanCommands::editPlan(luTestPlan& plan, const std::string& file, bool offerOnSave) {
    dlgTestPlan dlg(plan, app_.appInfo.planPath, app_.channel(), app_.mainFrame());
    dlg.setPlanFile(file, offerOnSave);
    // Saving happens inside the dialog; its result changes nothing here.
    app_.dialogs().run(dlg);
}

} // namespace lumo
