/*
 * Carries out the two manual export commands and words their outcome. ExportTests takes the names
 * picked in the dialog, asks for a target folder, then loads and writes one record at a time,
 * sorting each output path into written or failed. exportTestsStatusText turns those two lists
 * into one line. Leaving either dialog without a choice gives an empty result, and so an empty
 * text.
 */
#include "app/ExportTests.h"

#include "app/DialogRunner.h"
#include "app/StatusText.h"
#include "app/ZedOpenFileDlg.h"
#include "app/settings/CAppInfo.h"
#include "app/settings/SettingsStore.h"
#include "core/PathJoin.h"
#include "core/UserInterface.h"
#include "export/ExportText.h"
#include "export/WorkbookExport.h"
#include "records/luTest.h"

#include <filesystem>

namespace lumo {

std::string exportOutputPath(const std::string& folder, const std::string& name, ExportKind kind) {
    std::string path = joinPath(folder, name);
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    // A dot counts only after the last slash, so a folder's dot is not taken for an extension:
    // /a.b/feeder4 becomes /a.b/feeder4.txt, and feeder4.v2.test loses only .test.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    return path + (kind == ExportKind::Text ? ".txt" : ".xlsx");
}

ExportTestsResult ExportTests(ExportKind kind, ExportTestsContext& context, CAppInfo& appInfo,
                              QWidget* parent) {
    ExportTestsResult result;
    ZedOpenFileDlg dlg(context.store, appInfo, parent);
    if (!context.folder.empty()) dlg.setFolder(context.folder);
    dlg.setMultipleMode(true);
    const bool ok = context.dialogs.run(dlg);
    context.folder = dlg.folder(); // the folder button moves it, OK or not
    if (!ok) return result;

    const std::string last = context.store.getString("AppInfo", "ExportDir");
    const auto folder = ui().BrowseForFolder("Select Folder to Export To", last);
    if (!folder) return result;

    const RecordSettings settings = appInfo.recordSettings();
    for (const std::string& name : dlg.selectedNames()) {
        // Loaded fresh from the file; no automatic export for these reads.
        luTest record;
        const std::string out = exportOutputPath(*folder, name, kind);
        // A record that cannot be read or an output that cannot be written is skipped, as the
        // others go on; the status bar names it.
        const bool ok = record.load(dlg.pathOf(name), settings) &&
                        (kind == ExportKind::Text ? ExportText(record, out)
                                                  : ExportWorkbook(record, out, ui()));
        (ok ? result.written : result.failed).push_back(out);
    }
    // Reached only once a folder was chosen, so a cancelled command leaves the stored one as it
    // was; failed outputs do not prevent the write.
    context.store.writeString("AppInfo", "ExportDir", *folder);
    return result;
}

std::string exportTestsStatusText(const ExportTestsResult& result) {
    namespace fs = std::filesystem;
    auto names = [](const std::vector<std::string>& paths) {
        std::vector<std::string> out;
        for (const std::string& p : paths)
            out.push_back(fs::path(p).filename().string());
        return joinedList(out);
    };
    std::string text;
    if (result.written.size() == 1) {
        text = "Exported to " + result.written.front();
    } else if (!result.written.empty()) {
        // The folder comes from the first path, as one run writes its outputs under the same
        // chosen folder.
        text = "Exported " + names(result.written) + " to " +
               fs::path(result.written.front()).parent_path().string();
    }
    // The right side is built before += changes text, so both empty tests agree: c.txt alone gives
    // "Export failed: c.txt", after a success "; c.txt failed".
    if (!result.failed.empty())
        text += (text.empty() ? "Export failed: " : "; ") + names(result.failed) +
                (text.empty() ? "" : " failed");
    return text;
}

} // namespace lumo
