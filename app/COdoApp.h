#pragma once
// The application object: start-up in its fixed order (settings, version, recent files, the
// single document with its main window and view, the device settings, the file named on the
// command line, the maximised window), the automatic export after saves and opens, the
// framework's open and close of the document, the About box, and writing the settings back
// at exit.

#include "app/AppLibrary.h"
#include "app/COdoDoc.h"
#include "app/CommandRegistry.h"
#include "app/DocumentHost.h"
#include "app/HeldExports.h"
#include "app/PrinterSettings.h"
#include "app/RecentFileList.h"
#include "app/settings/AppSettings.h"
#include "app/settings/CAppInfo.h"
#include "core/HeldMessages.h"
#include "device/DeviceContext.h"
#include "export/AutoExport.h"
#include "report/ReportSettings.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

class CMainFrame;
class DialogRunner;
class SettingsStore;

inline constexpr const char* kProgramVersion = "5.8";

class COdoApp : public DocumentHost {
  public:
    // The store holds the profile ("Settings", "ListCtrls", "AppInfo", the recent files);
    // dialogs shows every dialog of the window and its commands.
    // channel: what the window's commands, the device and the operations the application runs
    // speak to (the window's Qt interface; a test's scripted one). It must outlive the
    // application.
    COdoApp(SettingsStore& store, DialogRunner& dialogs, UserInterface& channel);
    ~COdoApp() override;
    COdoApp(const COdoApp&) = delete;
    COdoApp& operator=(const COdoApp&) = delete;

    // args: the command line without the program name. False when start-up fails (the file
    // named on the command line could not be opened).
    bool InitInstance(const std::vector<std::string>& args);
    // Writes the application settings and the recent files back.
    void ExitInstance();

    // The framework's open: the document opens the file, which becomes the document's file
    // and the newest recent file. A changed record shown is asked about first (see
    // COdoDoc::SaveModified); false, with nothing opened, when the user stays with it.
    bool OpenDocumentFile(const std::string& path);
    // Close Test.
    void OnFileNew();
    // A file of the recent-file list; one that cannot be opened leaves the list.
    void OnOpenRecentFile(int index);
    void OnAppAbout();

    // DocumentHost
    const OverlayRequest& overlayRequest() const override { return overlay; }
    void ShowMenu(int menuId) override;
    void UpdateAllViews() override;
    void AddToRecentFileList(const std::string& path) override;
    std::string recordFolder() const override { return appInfo.filePath; }
    RecordSettings recordSettings() const override { return appInfo.recordSettings(); }
    std::optional<std::string> AskSaveFileName(const SaveFileRequest& request) override;

    // What the renderer takes from the settings.
    ReportSettings reportSettings() const;
    // What an export of the window hears once it ran: what it wrote, and the messages it held
    // (none when it showed them).
    using ExportDone = std::function<void(const AutoExportResult& result,
                                          std::vector<HeldMessages::Message> held)>;
    // The automatic export of a record with the switches of the settings (forced: whatever
    // the age of its outputs), the assessment of the record library's rating and the edits
    // that made the record (the library's versions of its file's content), which the
    // library's thread gives: the window never waits on the library. It runs at once on the
    // record when its outputs carry neither (no XML or PDF wanted) or no library is set;
    // otherwise it is held on a copy of the record until the answers come (HeldExports): the
    // rating's is not asked for a record without a serial number, nor for the record shown
    // when the library's answer for it is in, and the record shown with both answers in is
    // exported at once. holdMessages: its messages go to done instead
    // of the window's channel. done (may be empty) is called once it ran.
    void exportAssessed(luTest& record, bool forced, bool holdMessages, ExportDone done);
    // The switches, installation folder and workbook writer the automatic export runs with,
    // speaking to channel (null: the application's). No assessment: the window's exports read
    // the ratings the library's thread gives (exportAssessed, the batch commands).
    AutoExportSettings autoExportSettings(UserInterface* channel = nullptr) const;
    // What runs after a record was saved or opened (the document, a download, Run Test):
    // the automatic export, not forced (exportAssessed), and the record library's add. The
    // export speaks to the application's channel; given held, exportAfterSave holds its
    // messages and hands them there once it ran (a download names them after its records).
    AutoExportCallback autoExportAfterSave();
    // changes: what an edit changed (RecordChanges.h), for the library's new version.
    void exportAfterSave(luTest& record, const std::vector<std::string>& changes = {},
                         std::function<void(std::vector<HeldMessages::Message>)> held = {});
    // The exports waiting for the record library's answer; a download or a run from the PC
    // holds them while it talks to the device, and the window closing runs them.
    HeldExports& heldExports() { return exports_; }
    // Applies the device link settings of the settings record to the device context.
    void applyDeviceSettings();

    SettingsStore& store() { return store_; }
    // Shows the dialogs of the window and of every command registered with it.
    DialogRunner& dialogs() { return dialogs_; }
    // The device link of this run: every dialog that talks to the device uses this one.
    DeviceContext& device() { return device_; }
    UserInterface& channel() { return channel_; }
    // The main window's commands; each layer registers its own before InitInstance.
    CommandRegistry& commands() { return commands_; }

    // A file named on the command line whose extension has an opener is not a record: the
    // layer that owns the type opens it over the shown main window (a ".plan" opens the plan
    // editor) and registers the opener, as it does its commands. The opener tells the user
    // itself when the file cannot be opened and returns false; start-up then fails.
    using FileOpener = std::function<bool(const std::string& path)>;
    // extension: with its dot; matched without regard to case.
    void addFileOpener(const std::string& extension, FileOpener open);
    void removeFileOpener(const std::string& extension);
    // The opener registered for the extension of path; empty for a record.
    FileOpener fileOpenerFor(const std::string& path) const;

    // The printer settings of this run, which every print job makes its printer from.
    PrinterSettings& printerSettings() { return printer_; }
    // The record library: records saved and opened are added to it.
    AppLibrary& library() { return library_; }
    COdoDoc& document() { return doc_; }
    CMainFrame* mainFrame() { return frame_.get(); }

    AppSettings settings;
    CAppInfo appInfo;
    // The folder the record dialogs list first, a download's folder browser starts in and a
    // run from the PC writes its record to: the record folder from start-up on, moved by the
    // Open Test folder button, the Setup dialog and a download's chosen folder. (The process's
    // current folder moves along, as the framework has it, but nothing reads that.)
    std::string workFolder;
    std::string version;
    RecentFileList recentFiles{4};
    OverlayRequest overlay;

    // Platform pieces that tests replace: the save file dialog, the device's version query
    // (the About box) and the return to panel control.
    std::function<std::optional<std::string>(const SaveFileRequest&)> saveFileDialog;
    std::function<bool(std::string& line)> versionQuery;
    std::function<bool()> returnToPanel;

  private:
    // exportAssessed, with queueFirst (may be empty) handed to the library's thread between the
    // rating's question and the edits' one. shownNotesHold: the edits the document knows of
    // the record shown are those of its file (not so while a save's export runs: the
    // document asks again after it).
    void holdExport(luTest& record, bool forced, bool holdMessages, ExportDone done,
                    const std::function<void()>& queueFirst, bool shownNotesHold = false);

    SettingsStore& store_;
    DialogRunner& dialogs_;
    UserInterface& channel_;
    DeviceContext device_;
    CommandRegistry commands_;
    std::map<std::string, FileOpener> fileOpeners_;
    AppLibrary library_;
    HeldExports exports_;
    PrinterSettings printer_;
    COdoDoc doc_;
    std::unique_ptr<CMainFrame> frame_;
};

} // namespace lumo
