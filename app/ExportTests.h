#pragma once
// The Export Test to Text File and Export Test to Excel commands: pick records in the Open
// Test dialog, pick a folder, write one text file or workbook per record named after it.

#include <functional>
#include <string>

class QWidget;

namespace lumo {

class CAppInfo;
class SettingsStore;
class ZedOpenFileDlg;

enum class ExportKind { Text, Spreadsheet };

struct ExportTestsContext {
    SettingsStore& store; // "ExportDir" of the section "AppInfo"
    // Runs the Open Test dialog modally; true for OK.
    std::function<bool(ZedOpenFileDlg&)> runOpenDialog;
};

void ExportTests(ExportKind kind, ExportTestsContext& context, CAppInfo& appInfo, QWidget* parent);

// The output path for a selected name: the folder, one separator, the name without its
// extension, then ".txt" or ".xlsx" (the workbook is an Office Open XML file).
std::string exportOutputPath(const std::string& folder, const std::string& name, ExportKind kind);

} // namespace lumo
