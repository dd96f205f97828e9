#include "execution/EditCommands.h"

#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/CommandIds.h"
#include "app/DialogRunner.h"
#include "core/CFormat.h"
#include "core/UserInterface.h"
#include "execution/dlgRunTest.h"
#include "execution/dlgTestOverride.h"
#include "records/TapNames.h"
#include "report/PageList.h"

#include <algorithm>
#include <string>
#include <vector>

namespace lumo {
namespace {

// The message after the "override.N: " of the command-line editor's refusals.
std::string withoutSettingName(const std::string& message) {
    const std::size_t colon = message.find(": ");
    return colon == std::string::npos ? message : message.substr(colon + 2);
}

std::string overrideSetting(int test, const dlgTestOverride& dlg) {
    return cformat("override.%d=", test + 1) + dlg.pointText() + ":" + dlg.currentText() + ":" +
           dlg.voltageText();
}

} // namespace

EditCommands::EditCommands(COdoApp& app) : app_(app) {
    runRepeat = [this](const RepeatRequest& request,
                       std::array<std::uint8_t, kDeviceBlockSize>& runBlock) {
        dlgRunTest dlg(request.plan, app_.device().zed(), app_.mainFrame());
        dlg.SetRepeatMode(request.items);
        dlg.recordSettings = app_.appInfo.recordSettings();
        if (!app_.dialogs().run(dlg)) return 0;
        // The run's record holds the completed rows' entries in plan order.
        runBlock = dlg.Record().deviceBlock;
        return dlg.Outcome().completedRows;
    };
    CommandRegistry& r = app_.commands();
    auto single = [this] { return singleRecordShown(); };
    r.add(
        cmd::EditRecord, [this] { OnEditRecord(); }, single);
    r.add(
        cmd::OverrideData, [this] { OnOverrideData(); }, single);
}

EditCommands::~EditCommands() {
    CommandRegistry& r = app_.commands();
    for (const int id : {cmd::EditRecord, cmd::OverrideData})
        r.remove(id);
}

bool EditCommands::singleRecordShown() const {
    COdoDoc& doc = app_.document();
    return doc.recordsLoaded && doc.overlayCount() == 0;
}

void EditCommands::recordChanged() {
    COdoDoc& doc = app_.document();
    // The assessment reads the record against its CT's rating, so it is made again from the
    // edited record (a new serial number may even name another CT); the page list follows,
    // the assessment page with it.
    doc.refreshAssessment();
    doc.SetModifiedFlag();
    app_.UpdateAllViews();
}

void EditCommands::OnEditRecord() {
    if (!singleRecordShown()) return;
    luTest& record = app_.document().records[0];
    const std::string notepad = record.testnote;
    dlgEditTest dlg(record, &app_.device().zed(), app_.dialogs(), app_.channel(), app_.mainFrame());
    dlg.runRepeat = runRepeat;
    if (app_.dialogs().run(dlg)) {
        // What the report does after OK: the knee method, and the header and nameplates
        // back into the device block, so a save keeps them.
        commitEditedRecord(record);
        recordChanged();
    } else if (record.testnote != notepad) {
        // The note pad's OK stands after Cancel; the record has changed all the same, and the
        // summary shows the note pad.
        app_.document().SetModifiedFlag();
        app_.UpdateAllViews();
    }
}

void EditCommands::OnOverrideData() {
    if (!singleRecordShown()) return;
    COdoDoc& doc = app_.document();
    luTest& record = doc.records[0];
    // The override rewrites the device block and decodes it again; a record read from legacy
    // text has no block, and the decode would leave it empty.
    if (record.isLegacyText) {
        app_.channel().ShowMessage(
            "A record read from a legacy text file has no device data to override");
        return;
    }
    const int tests = std::clamp(record.numtests, 0, kMaxTests);
    if (tests == 0) {
        app_.channel().ShowMessage("The record has no tests");
        return;
    }
    dlgTestOverride dlg(app_.channel(), app_.mainFrame());
    int test = -1;
    if (doc.currentPage >= 0 && doc.currentPage < doc.pageCount()) {
        const PageEntry& page = doc.pages[static_cast<std::size_t>(doc.currentPage)];
        if (page.kind != kPageSummary && page.kind != kPagePlan) test = page.test;
    }
    if (test < 0 || test >= tests) {
        std::vector<std::string> names;
        for (int k = 0; k < tests; ++k) {
            const int tap = record.tests[static_cast<std::size_t>(k)].nTapConnection;
            names.push_back(tap >= 1 && tap <= kTapCount
                                ? cformat("Test %d (", k + 1) + tapName(tap) + ")"
                                : cformat("Test %d", k + 1));
        }
        dlg.offerTests(names, 0);
        test = -1;
    }
    auto chosen = [test](const dlgTestOverride& d) { return test >= 0 ? test : d.chosenTest(); };
    // The values go through the command-line editor's checks, on a copy: a point number, a
    // current or a voltage the device block cannot hold keeps the dialog open.
    dlg.check = [&record, chosen](const dlgTestOverride& d) -> std::optional<std::string> {
        luTest trial = record;
        EditForm form;
        if (auto refused = applyEditSetting(trial, form, overrideSetting(chosen(d), d)))
            return withoutSettingName(*refused);
        return std::nullopt;
    };
    // The point's values as they stand, beside the boxes: what an OK replaces.
    dlg.presentValues = [&record, chosen,
                         &dlg](int, int point) -> std::optional<dlgTestOverride::PointValues> {
        const int t = chosen(dlg);
        if (t < 0 || t >= kMaxTests || point < 1 || point > kDevicePoints) return std::nullopt;
        const TestResult& r = record.tests[static_cast<std::size_t>(t)];
        return dlgTestOverride::PointValues{r.dpAmps[static_cast<std::size_t>(point - 1)],
                                            r.dpVolts[static_cast<std::size_t>(point - 1)]};
    };
    dlg.showPresentValues();
    if (!app_.dialogs().run(dlg)) return;
    EditForm form;
    if (auto refused = applyEditSetting(record, form, overrideSetting(chosen(dlg), dlg))) {
        app_.channel().ShowMessage(withoutSettingName(*refused));
        return;
    }
    recordChanged();
}

} // namespace lumo
