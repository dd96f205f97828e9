#pragma once
// The Device Directory dialog: the device's record directory as a list that sorts by its
// columns, several rows selectable, and a file prefix. Download Test hands the chosen records
// to the transfer dialog; when that ends with OK, so does this dialog, with the last file saved.

#include "app/CSortListCtrl.h"
#include "device/DirectoryEntry.h"
#include "records/AutoExportCallback.h"
#include "records/RecordSettings.h"

#include "app/StatusText.h"

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QPushButton;

namespace lumo {

class DialogRunner;
class ZedDevice;

// The file name of a downloaded record: the prefix and "-" (when there is a prefix), the
// date without its "/" and cut before its first space, "-", and the three-digit number.
std::string recordFileName(const std::string& prefix, const DirectoryEntry& entry);

class CTestDlg : public QDialog {
  public:
    // Lists the directory the device object has just read; asks the device for its version
    // to know whether the records carry a test type. The transfer dialog is shown by
    // `dialogs`.
    CTestDlg(ZedDevice& zed, DialogRunner& dialogs, QWidget* parent = nullptr);

    // Handed to the transfer: where its folder browser starts (empty: the current folder),
    // the settings the records are made with and what runs after each save.
    std::string startFolder;
    RecordSettings recordSettings;
    AutoExportCallback autoExport;

    // The last file saved by the transfer, filled when the dialog ends with OK.
    const std::string& resultFile() const { return result_; }
    // Records saved by the transfers run from this dialog, and the folder of the last.
    int savedCount() const { return savedCount_; }
    const std::string& savedFolder() const { return savedFolder_; }
    // Items the transfers tried (the folder was chosen), and those that failed.
    int wantedCount() const { return wantedCount_; }
    const std::vector<TransferFailure>& failures() const { return failures_; }

    // Download Test.
    void OnDownload();

    CSortListCtrl* list() const { return list_; }
    QLineEdit* prefixEdit() const { return prefix_; }
    QPushButton* downloadButton() const { return download_; }
    bool hasTypeColumn() const { return typeColumn_; }

  private:
    ZedDevice& zed_;
    DialogRunner& dialogs_;
    CSortListCtrl* list_;
    QLineEdit* prefix_;
    QPushButton* download_;
    bool typeColumn_ = false;
    std::string result_;
    int savedCount_ = 0;
    int wantedCount_ = 0;
    std::vector<TransferFailure> failures_;
    std::string savedFolder_;
};

} // namespace lumo
