#pragma once
// The Open Test dialog: the record files of a folder with a preview of each record's header,
// sortable by any column, a button that lists another folder (and one that makes it the
// record folder, when asked), and one chosen file (single mode) or several (multiple mode).
// A search box keeps the rows whose header holds its text (serial number and manufacturer
// too); the "Library" scope lists the record library's records instead of the folder's, and
// "Due for test" the last record of each CT the library finds due for a test today.

#include "library/DueTests.h"
#include "library/RecordLibrary.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lumo {

class CAppInfo;
class CSortListCtrl;
class SettingsStore;

inline constexpr int kMaxListedFiles = 500;

class ZedOpenFileDlg : public QDialog {
  public:
    ZedOpenFileDlg(SettingsStore& store, CAppInfo& appInfo, QWidget* parent = nullptr);
    ~ZedOpenFileDlg() override;

    void setMultipleMode(bool on) { multiple_ = on; }
    // A caption to show instead of "Open Test"; empty keeps it.
    void setTitle(const std::string& title) { title_ = title; }
    // The folder listed when the dialog opens; the record folder of the settings unless set.
    void setFolder(const std::string& folder) { folder_ = folder; }

    // After OK: the chosen name (single mode) or names in list order (multiple mode). Names
    // are bare, relative to folder() (the folder listed last).
    const std::string& result() const { return result_; }
    const std::vector<std::string>& selectedNames() const { return selected_; }
    const std::vector<std::string>& listedNames() const { return listed_; }
    const std::string& folder() const { return folder_; }
    // folder() joined with a bare name of the list.
    std::string pathOf(const std::string& name) const;

    // The library search of the "Library" scope; unset, the scope is not offered. It returns
    // at once and calls the answer later, on the window's thread: the records found, or
    // nullopt with the message when the library cannot be searched. An answer that comes
    // after the dialog closed, or after a newer search, is dropped.
    using LibraryAnswer =
        std::function<void(std::optional<std::vector<FoundRecord>>, const std::string& error)>;
    using LibrarySearch = std::function<void(const FindFilter&, LibraryAnswer)>;
    LibrarySearch searchLibrary;
    // The CTs due for a test, asked the same way for the "Due for test" scope (unset: the
    // scope is not offered).
    using DueAnswer = std::function<void(std::optional<DueList>, const std::string& error)>;
    using DueSearch = std::function<void(DueAnswer)>;
    DueSearch searchDue;
    // A library search was asked and its answer is not in yet.
    bool searching() const { return searching_; }
    // The line under the list: a search under way, or the files the list leaves out.
    QLabel* noteLabel() const { return note_; }

    CSortListCtrl* list() const { return list_; }
    // The list of the "Due for test" scope, shown in the place of list(): each CT's last
    // record with its due date and verdict.
    CSortListCtrl* dueList() const { return dueList_; }
    QLineEdit* searchEdit() const { return search_; }
    // The test dates the list keeps, both included ("YYYY-MM-DD"; empty: no limit).
    QLineEdit* fromEdit() const { return from_; }
    QLineEdit* toEdit() const { return to_; }
    // "Folder" (index 0), "Library" (index 1) or, with searchDue, "Due for test" (index 2).
    QComboBox* scopeBox() const { return scope_; }
    QLineEdit* folderEdit() const { return folderEdit_; }
    QPushButton* folderButton() const { return folderButton_; }

    // OK (also a double-click on a row).
    void OnOK();
    // The folder button: another folder listed (the record folder stays).
    void OnShotPath();
    // "Use as the record folder": the folder listed becomes the record folder of the settings.
    void OnUseAsRecordFolder();
    // The record folder was moved to the folder listed.
    bool recordFolderChosen() const { return recordFolderChosen_; }
    QPushButton* useFolderButton() const { return useFolderButton_; }
    // Lists the record files of the folder again.
    void FillList();

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void prepare();
    void fitFilenameColumn();
    void fillFromLibrary();
    void fillDue();
    void showDue(const DueList& list);
    bool inDue() const;
    void showFound(const std::vector<FoundRecord>& found);
    bool inLibrary() const;
    // The date in a date box, "" when it holds none (a wrong one is marked red).
    static std::string dateIn(QLineEdit* edit);

    SettingsStore& store_;
    CAppInfo& appInfo_;
    std::vector<std::string> selected_;
    std::vector<std::string> listed_;
    std::string title_;
    std::string result_;
    CSortListCtrl* list_;
    CSortListCtrl* dueList_;
    std::string folder_;
    bool multiple_ = false;
    bool prepared_ = false;
    bool saved_ = false;
    QLineEdit* folderEdit_;
    QLineEdit* search_;
    QLineEdit* from_;
    QLineEdit* to_;
    QComboBox* scope_;
    QPushButton* folderButton_;
    QPushButton* useFolderButton_;
    QLabel* note_;
    bool recordFolderChosen_ = false;
    bool searching_ = false;
    int searchNumber_ = 0; // the newest search asked; older answers are dropped
};

} // namespace lumo
