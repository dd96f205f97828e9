#pragma once
// The main window: the menu bar of the document's state (128 empty, 146 with a record), the
// accelerators, the status bar with the command prompts and the key indicators, the report
// view, and the commands that the window itself carries out.

#include "app/ChosenEdits.h"
#include "app/ChosenRatings.h"
#include "records/RecordSettings.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;

namespace lumo {

class COdoApp;
class COdoView;
class RecordLibrary;
class ReportScrollArea;
struct DueList;
struct FindFilter;
struct FoundRecord;
struct MenuItem;
class ZedOpenFileDlg;

class CMainFrame : public QMainWindow {
  public:
    explicit CMainFrame(COdoApp& app);

    COdoView* view() const { return view_; }
    // The area around the view that zooms it and scrolls a page larger than the window.
    ReportScrollArea* viewArea() const { return viewArea_; }

    // Replaces the menu bar by menu resource 128 or 146.
    void ShowMenu(int menuId);
    int currentMenu() const { return menuId_; }
    // Rebuilds the recent files of the File menu.
    void refreshRecentFiles();
    // Sets every menu item and accelerator enabled or not by the command's rule (the
    // application's command registry).
    void updateCommandUI();
    bool isCommandEnabled(int id) const;
    // Carries out a command as its menu item or accelerator would.
    void OnCommand(int id);

    // The items of the menu bar shown now that carry the command (menu bar, popups).
    std::vector<QAction*> menuActions(int id) const;
    // The accelerator of a command (Ctrl+O, Ctrl+D, Ctrl+N, Ctrl+S, Ctrl+P), or null.
    QAction* accelerator(int id) const;
    QLabel* messagePane() const { return message_; }
    // The pane that names the page in view ("Page 3 of 8 · Test 2 · X1-X4"); hidden while no
    // record is shown.
    QLabel* pagePane() const { return pagePane_; }
    // The pane that counts the records waiting for the team library; hidden while none waits.
    QLabel* libraryPane() const { return libraryPane_; }
    void setLibraryNote(const std::string& text);
    QLabel* zoomPane() const { return zoomPane_; }
    // Puts what a finished job did in the message pane, where it stays until the next command
    // starts (and "Ready" comes back).
    void ShowStatus(const std::string& text);
    // A note after the caption (its device part included), such as "  -  RunTest.tst-lumo
    // (not saved)"; an empty note takes the last one away.
    void setCaptionNote(const std::string& note);
    // Shows the document's current page in the page pane.
    void updatePagePane();
    // The zoom of the page in view, hidden without a page.
    void updateZoomPane();
    std::vector<QLabel*> indicators() const { return indicators_; }

    // The caption from the document's file, its unsaved changes and the connected device.
    void updateCaption();
    // Offers, once for each team library, to bring a folder of records into one that holds
    // none (asked of the library on its thread; the question comes with the answer).
    void offerToFillLibrary();
    // The setting that names the team library the offer was made for.
    static constexpr const char* kFillOfferedKey = "LibraryFillOffered";
    // The model of the device that answered the last version query; empty: none answers.
    void setConnectedModel(const std::string& model);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // The search of the Open Test dialog's "Library" scope: the record library's, answered on
    // the window's thread when the library has run it.
    std::function<void(
        const FindFilter&,
        std::function<void(std::optional<std::vector<FoundRecord>>, const std::string& error)>)>
    librarySearch();
    // The CTs due for a test by today, for the "Due for test" scope, asked the same way.
    std::function<void(std::function<void(std::optional<DueList>, const std::string& error)>)>
    dueSearch();
    // The CT ratings of the records a batch command chose, from the library's thread.
    RatingsQuestion chosenRatings();
    // The same for the edits that made those records.
    EditsOfFilesQuestion chosenEdits();
    // The job report's history flags of the files, by file, from the record library's
    // thread; waited for while aborted() (which keeps the window alive) says no, and no
    // longer than a library that does not answer is given. error: why there are none.
    std::map<std::string, std::string> jobHistoryFlags(const std::vector<std::string>& files,
                                                       const RecordSettings& settings,
                                                       const std::function<bool()>& aborted,
                                                       std::string& error);
    // Flags of record files read by `read` on the library's thread, waited for while aborted()
    // is polled: the job report's history and sister unit flags.
    std::map<std::string, std::string>
    jobLibraryFlags(std::function<std::map<std::string, std::string>(RecordLibrary&)> read,
                    const std::function<bool()>& aborted, std::string& error);
    // The commands the window carries out itself.
    void registerCommands();
    void addItems(QWidget* menu, const std::vector<MenuItem>& items);
    QAction* addCommand(QWidget* menu, const QString& text, int id);
    void addRecentFiles(QMenu* menu);
    void showPrompt(QAction* action);
    void updateIndicators();
    void OnAppSetup();
    void OnRecallTest();
    // The folder the record dialogs list first: the one browsed last, else the work folder.
    std::string listedFolder() const;
    void keepListedFolder(const ZedOpenFileDlg& dlg);
    void OnOverlayTest();
    void OnSaveTest();
    void OnSaveAs();
    void OnCtHistory();
    void OnAddFolderToLibrary();
    void reportSaveFailure(const std::string& path);

    COdoApp& app_;
    COdoView* view_;
    ReportScrollArea* viewArea_;
    QLabel* message_;
    QLabel* pagePane_;
    QLabel* libraryPane_;
    QLabel* zoomPane_;
    std::vector<QLabel*> indicators_;
    std::map<int, QAction*> accelerators_;
    std::vector<QMenu*> recentMenus_;
    int menuId_ = 0;
    std::string connectedModel_;
    bool historyAsked_ = false; // a CT history is being read
    bool ratingAsked_ = false;  // CT Rating is asking the library, or its dialog is open
    std::string browsedFolder_; // listed by the record dialogs; empty: the work folder
};

} // namespace lumo
