#pragma once
// The Open Test dialog: the record files of a folder with a preview of each record's header,
// sortable by any column, a button that moves to another folder (and makes it the record
// folder), and one chosen file (single mode) or several (multiple mode).

#include <QDialog>

#include <string>
#include <vector>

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

    CSortListCtrl* list() const { return list_; }
    QLineEdit* folderEdit() const { return folderEdit_; }
    QPushButton* folderButton() const { return folderButton_; }

    // OK (also a double-click on a row).
    void OnOK();
    // The folder button.
    void OnShotPath();
    // Lists the record files of the folder again.
    void FillList();

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void prepare();
    void fitFilenameColumn();

    SettingsStore& store_;
    CAppInfo& appInfo_;
    std::vector<std::string> selected_;
    std::vector<std::string> listed_;
    std::string title_;
    std::string result_;
    CSortListCtrl* list_;
    std::string folder_;
    bool multiple_ = false;
    bool prepared_ = false;
    bool saved_ = false;
    QLineEdit* folderEdit_;
    QPushButton* folderButton_;
};

} // namespace lumo
