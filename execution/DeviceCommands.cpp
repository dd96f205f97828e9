#include "execution/DeviceCommands.h"
#include "execution/PlanFileDialog.h"

#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/CommandIds.h"
#include "app/DialogRunner.h"
#include "app/HeldExports.h"
#include "app/StatusText.h"
#include "core/CFormat.h"
#include "core/HeldMessages.h"
#include "core/PathJoin.h"
#include "core/UserInterface.h"
#include "device/ZedDevice.h"
#include "execution/CTestDlg.h"
#include "execution/dlgPlanDir.h"
#include "records/luTest.h"
#include "records/luTestPlan.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

DeviceCommands::DeviceCommands(COdoApp& app) : app_(app) {
    choosePlanFile = [this](const std::string& folder) {
        return askPlanFile(app_.mainFrame(), folder);
    };
    CommandRegistry& r = app_.commands();
    r.add(cmd::RetrieveTest, [this] { OnRetrieveTest(); });
    r.add(cmd::TransferPlan, [this] { OnTransferPlan(); });
    r.add(cmd::RetrievePlan, [this] { OnRetrievePlan(); });
}

DeviceCommands::~DeviceCommands() {
    CommandRegistry& r = app_.commands();
    for (const int id : {cmd::RetrieveTest, cmd::TransferPlan, cmd::RetrievePlan})
        r.remove(id);
}

void DeviceCommands::OnRetrieveTest() {
    // Exports waiting for the record library run once the download no longer talks to the
    // device.
    std::optional<HeldExports::Hold> hold;
    hold.emplace(app_.heldExports());
    // A failed directory read has said why (or stopped silently before its end).
    ZedDevice& zed = app_.device().zed();
    if (!zed.ReadDirectory(false)) return;
    CTestDlg dlg(zed, app_.dialogs(), app_.mainFrame());
    dlg.startFolder = app_.workFolder;
    dlg.recordSettings = app_.appInfo.recordSettings();
    // Each record's automatic export is one step of the download, which shows its own
    // progress: no please-wait box a record, and what an export has to say comes once after
    // the download and the last of its exports, beside its record's name, instead of a box
    // that stops the download at every one.
    struct Exports {
        std::size_t running = 0;
        bool downloading = true;
        std::vector<std::string> trouble;
    };
    auto exports = std::make_shared<Exports>();
    auto tell = [exports, &channel = app_.channel()] {
        if (exports->downloading || exports->running || exports->trouble.empty()) return;
        std::string text = "The automatic export after the download:";
        for (const std::string& line : exports->trouble)
            text += "\n" + line;
        exports->trouble.clear();
        channel.ShowMessage(text);
    };
    dlg.autoExport = [exports, tell, &app = app_](luTest& record) {
        ++exports->running;
        app.exportAfterSave(record, {},
                            [exports, tell, name = fileNamePart(record.filePath)](
                                std::vector<HeldMessages::Message> held) {
                                for (const HeldMessages::Message& m : held)
                                    exports->trouble.push_back(name + ": " + m.text);
                                --exports->running;
                                tell();
                            });
    };
    const bool ok = app_.dialogs().run(dlg);
    hold.reset();
    // The download's folder is where the record dialogs and a run from the PC work next.
    if (!dlg.savedFolder().empty()) app_.workFolder = dlg.savedFolder();
    showStatus(savedStatusText(dlg.savedCount(), dlg.wantedCount(), "record", dlg.savedFolder(),
                               dlg.failures()));
    exports->downloading = false;
    tell();
    if (!ok) return;
    // A transfer that saved nothing (folder browser cancelled) leaves no file to open.
    if (!dlg.resultFile().empty()) app_.OpenDocumentFile(dlg.resultFile());
}

void DeviceCommands::OnTransferPlan() {
    const HeldExports::Hold hold(app_.heldExports()); // while the device is talked to
    ZedDevice& zed = app_.device().zed();
    if (!zed.ReadDirectory(true)) return;
    const auto file = choosePlanFile(app_.appInfo.planPath);
    if (!file) return;
    luTestPlan plan;
    if (!plan.load(*file)) {
        app_.channel().ShowMessage("Unable to load test plan file");
        return;
    }
    dlgPlanDir dlg(zed, true, app_.dialogs(), app_.mainFrame());
    if (!app_.dialogs().run(dlg)) return;
    // The upload shows its own failures; the status bar says where the plan went.
    bool sent = false;
    zed.TransferPlan(plan, dlg.chosenSlot(), &sent);
    showStatus(
        cformat(sent ? "Plan sent to slot %d" : "Plan not sent to slot %d", dlg.chosenSlot()));
}

void DeviceCommands::OnRetrievePlan() {
    const HeldExports::Hold hold(app_.heldExports()); // while the device is talked to
    ZedDevice& zed = app_.device().zed();
    if (!zed.ReadDirectory(true)) return;
    // The dialog's OK fetches the chosen plans.
    dlgPlanDir dlg(zed, false, app_.dialogs(), app_.mainFrame());
    dlg.planFolder = app_.appInfo.planPath;
    app_.dialogs().run(dlg);
    showStatus(savedStatusText(dlg.savedCount(), dlg.wantedCount(), "plan", dlg.savedFolder(),
                               dlg.failures()));
}

void DeviceCommands::showStatus(const std::string& text) {
    if (!text.empty() && app_.mainFrame()) app_.mainFrame()->ShowStatus(text);
}

} // namespace lumo
