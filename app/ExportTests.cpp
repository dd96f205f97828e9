#include "app/ExportTests.h"

#include "app/ZedOpenFileDlg.h"
#include "app/settings/SettingsStore.h"
#include "core/PathJoin.h"
#include "core/UserInterface.h"
#include "export/ExportText.h"
#include "export/WorkbookExport.h"
#include "records/luTest.h"

namespace lumo {

std::string exportOutputPath(const std::string& folder, const std::string& name, ExportKind kind) {
    std::string path = joinPath(folder, name);
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    return path + (kind == ExportKind::Text ? ".txt" : ".xlsx");
}

void ExportTests(ExportKind kind, ExportTestsContext& context, CAppInfo& appInfo, QWidget* parent) {
    ZedOpenFileDlg dlg(context.store, appInfo, parent);
    dlg.setMultipleMode(true);
    if (!context.runOpenDialog(dlg)) return;

    const std::string last = context.store.getString("AppInfo", "ExportDir");
    const auto folder = ui().BrowseForFolder("Select Folder to Export To", last);
    if (!folder) return;

    for (const std::string& name : dlg.selectedNames()) {
        // Loaded fresh from the file; no automatic export for these reads.
        luTest record;
        if (!record.load(name, false)) continue;
        const std::string out = exportOutputPath(*folder, name, kind);
        if (kind == ExportKind::Text)
            ExportText(record,
                       out); // a file that cannot be written is skipped, as the others go on
        else
            ExportWorkbook(record, out);
    }
    context.store.writeString("AppInfo", "ExportDir", *folder);
}

} // namespace lumo
