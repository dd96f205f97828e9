#include "execution/RunTestCommand.h"
#include "execution/PlanFileDialog.h"

#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/CommandIds.h"
#include "app/DialogRunner.h"
#include "app/HeldExports.h"
#include "app/settings/SettingsStore.h"
#include "core/CFormat.h"
#include "core/PathJoin.h"
#include "core/TextEncoding.h"
#include "core/UserInterface.h"
#include "device/ZedDevice.h"
#include "execution/FormText.h"
#include "execution/dlgRunTest.h"
#include "records/luTestPlan.h"

#include <filesystem>

namespace lumo {
namespace {

constexpr const char* kRunSection = "Settings";
constexpr const char* kRunSerialKey = "RunSerialNumber";
constexpr const char* kRunOperatorKey = "RunOperator";

} // namespace

std::string runRecordPath(const std::string& recordFolder) {
    if (recordFolder.empty()) return kRunTestFile;
    return joinPath(recordFolder, kRunTestFile);
}

RunHeaderTexts lastRunHeader(SettingsStore& store) {
    return {store.readString(kRunSection, kRunSerialKey).value_or(std::string()),
            store.readString(kRunSection, kRunOperatorKey).value_or(std::string())};
}

void rememberRunHeader(SettingsStore& store, const RunHeaderTexts& texts) {
    store.writeString(kRunSection, kRunSerialKey, texts.serialnumber);
    store.writeString(kRunSection, kRunOperatorKey, texts.operatorname);
}

RunTestCommand::RunTestCommand(COdoApp& app) : app_(app) {
    choosePlanFile = [this](const std::string& folder) {
        return askPlanFile(app_.mainFrame(), folder);
    };
    askRunHeader = [this](const RunHeaderTexts& proposed) -> std::optional<RunHeaderTexts> {
        dlgRunHeader dlg(proposed, app_.channel(), app_.mainFrame());
        if (!app_.dialogs().run(dlg)) return std::nullopt;
        return dlg.texts();
    };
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
        app_.channel().ShowMessage("Unable to load test plan file");
        return;
    }
    const std::string name = std::filesystem::path(*file).filename().string();
    if (app_.channel().AskYesNo(
            "LUMO", cformat("Run Test Plan %s ?", fileNameToUtf8(name).c_str())) != Answer::Yes)
        return;

    // The run writes its record over the last run's: a record shown now that would be lost
    // (changed, or a run's record never saved under a name) is asked about first.
    COdoDoc& doc = app_.document();
    if (!doc.SaveModified() || !doc.SaveTemporaryRecord()) return;

    // A plan carries no serial number or operator; the record gets the ones given here. The
    // plan's own (from a plan file that has them) are offered when no run gave any yet.
    // The prompt works in UTF-8 (the settings keep what was typed); the plan and the record
    // keep the device's code page.
    RunHeaderTexts proposed = lastRunHeader(app_.store());
    if (proposed.serialnumber.empty()) proposed.serialnumber = formText(plan.serialnumber);
    if (proposed.operatorname.empty()) proposed.operatorname = formText(plan.operatorname);
    const auto header = askRunHeader(proposed);
    if (!header) return;
    rememberRunHeader(app_.store(), *header);
    // The header of the run's record is written from these fields; the embedded plan is
    // decoded from its image and keeps its own. The prompt refused what the code page cannot
    // hold.
    plan.serialnumber = storedText(header->serialnumber, {});
    plan.operatorname = storedText(header->operatorname, {});

    dlgRunTest dlg(plan, app_.device().zed(), app_.mainFrame());
    dlg.savePath = runRecordPath(app_.appInfo.filePath);
    dlg.recordSettings = app_.appInfo.recordSettings();
    dlg.autoExport = app_.autoExportAfterSave();
    // Exports waiting for the record library run once the run no longer talks to the device.
    bool saved = false;
    {
        HeldExports::Hold hold(app_.heldExports());
        saved = app_.dialogs().run(dlg);
    }
    // OK means the record was written.
    if (saved) {
        app_.OpenDocumentFile(dlg.savePath);
        return;
    }
    if (!dlg.Outcome().saveFailed) return;
    // The measurements are in memory only (the failed save has said why): they stay shown,
    // unsaved, and a name elsewhere is asked for at once.
    doc.ShowUnsavedRecord(dlg.Record(), dlg.savePath);
    if (CMainFrame* frame = app_.mainFrame()) {
        frame->updateCommandUI();
        frame->OnCommand(cmd::SaveAs);
        frame->updateCommandUI();
    }
}

} // namespace lumo
