#pragma once
// The transfer dialog ("Transferring Test"): asks for a target folder, then fetches each item
// from the device and saves it there, showing the item under way beside "Status:" ("Record 2
// of 5") with an Abort button, and below them a bar of the item's bytes received against its
// expected size. Record mode saves records under the names the caller gives; plan mode saves
// plans as <prefix><number>.plan. The transfer starts 100 ms after the dialog is set up and
// the dialog closes itself when it ends: OK when the last item fetched was saved (or the
// folder browser was cancelled), cancel otherwise.

#include "app/StatusText.h"
#include "execution/ProgressThrottle.h"
#include "records/AutoExportCallback.h"
#include "records/RecordSettings.h"

#include <QDialog>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace lumo {

class ZedDevice;

class CXferDlg : public QDialog {
  public:
    explicit CXferDlg(ZedDevice& zed, QWidget* parent = nullptr);

    // Set by the caller before the dialog is shown.
    std::vector<int> itemNumbers;
    std::vector<std::string> itemFileNames; // record mode
    std::string filePrefix = "Test";        // plan mode
    bool planMode = false;
    // Where the folder browser starts; empty: the process's current folder.
    std::string startFolder;
    // Record mode: the settings the records are made with, and what runs after each was
    // saved (the application's automatic export; empty: nothing).
    RecordSettings recordSettings;
    AutoExportCallback autoExport;

    // After the dialog: the path of the last item saved, in the chosen folder (which also
    // becomes the process's current folder, as the framework has it).
    std::string lastSavedFile;
    // How many items were saved, and the folder chosen for them (empty when none was chosen).
    int savedCount = 0;
    std::string savedFolder;
    // The items fetched and not saved, with the message of the step that failed.
    std::vector<TransferFailure> failures;
    bool aborted = false;

    // The pause before each item; tests shorten it.
    int itemPauseMs = 200;
    // Asks for another file name ("New Filename" / "Enter Filename"); nothing when cancelled.
    // Tests answer instead of the prompt dialog.
    std::function<std::optional<std::string>(const std::string& caption, const std::string& label)>
        askFileName;

    // The Abort button: the item under way fails and no further item starts.
    void OnAbort();
    // Runs the transfer once and closes the dialog with its result.
    void RunTransfer();
    // The transfer itself; its result is that of the last item fetched.
    bool Transfer();
    // The device's progress report for the item under way, shown at most 25 times a second.
    void ShowProgress(std::size_t received, std::size_t expected);

    QLabel* statusLabel() const { return status_; }
    QPushButton* abortButton() const { return abort_; }
    QProgressBar* progressBar() const { return progress_; }

  private:
    ZedDevice& zed_;
    QLabel* status_;
    QPushButton* abort_;
    QProgressBar* progress_;
    QTimer* timer_;
    ProgressThrottle throttle_;
};

} // namespace lumo
