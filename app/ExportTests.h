#pragma once
// The Export Test to Text File and Export Test to Excel commands: pick records in the Open
// Test dialog, pick a folder, write one text file or workbook per record named after it.

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace lumo {

class CAppInfo;
class DialogRunner;
class SettingsStore;
class ZedOpenFileDlg;

enum class ExportKind { Text, Spreadsheet };

struct ExportTestsContext {
    SettingsStore& store;  // "ExportDir" of the section "AppInfo"
    DialogRunner& dialogs; // the Open Test dialog
    // The folder the dialog lists first (empty: the record folder of the settings); after
    // the command, the folder it listed last.
    std::string folder;
};

// What an export wrote, and the outputs that could not be written.
struct ExportTestsResult {
    std::vector<std::string> written;
    std::vector<std::string> failed;
};

ExportTestsResult ExportTests(ExportKind kind, ExportTestsContext& context, CAppInfo& appInfo,
                              QWidget* parent);

// The status bar's account of an export: "Exported to /dir/feeder4.txt", "Exported a.txt and
// b.txt to /dir", then "; c.txt failed" for outputs not written; empty when the user
// cancelled before anything was tried.
std::string exportTestsStatusText(const ExportTestsResult& result);

// The output path for a selected name: the folder, one separator, the name without its
// extension, then ".txt" or ".xlsx" (the workbook is an Office Open XML file).
std::string exportOutputPath(const std::string& folder, const std::string& name, ExportKind kind);

} // namespace lumo
