#include "execution/RunTestCommand.h"
#include "execution/PlanFileDialog.h"

#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/CommandIds.h"
#include "device/ZedDevice.h"
#include "execution/dlgRunTest.h"
#include "core/CFormat.h"
#include "core/UserInterface.h"
#include "records/luTestPlan.h"

#include <filesystem>

namespace lumo {

RunTestCommand::RunTestCommand(COdoApp& app) : app_(app) {
    choosePlanFile = [this](const std::string& folder) {
        return askPlanFile(app_.mainFrame(), folder);
    };
    runDialog = [](dlgRunTest& dlg) { return dlg.exec() == QDialog::Accepted; };
    app_.commands().add(cmd::RunTest, [this] { OnRunTest(); });
}

RunTestCommand::~RunTestCommand() {
    app_.commands().remove(cmd::RunTest);
}

void RunTestCommand::OnRunTest() {
    const auto file = choosePlanFile(app_.appInfo.planPath);
    if (!file) return;
    luTestPlan plan;
    if (!plan.load(*file)) {
        ui().ShowMessage("Unable to load test plan file");
        return;
    }
    const std::string name = std::filesystem::path(*file).filename().string();
    if (ui().AskYesNo("LUMO", cformat("Run Test Plan %s ?", name.c_str())) != Answer::Yes) return;
    dlgRunTest dlg(plan, app_.device().zed(), app_.mainFrame());
    // OK means the record was written (a failed save has said so and ends with cancel).
    if (runDialog(dlg)) app_.OpenDocumentFile(dlg.savePath);
}

} // namespace lumo
