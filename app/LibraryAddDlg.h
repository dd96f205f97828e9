#pragma once
// Add Folder to Library (File Utilities): a folder tree's record files into the record
// library, on the library's thread, with the files read so far, Abort, and at the end the
// counts as `lumo-cli library add` prints them ("added 3, updated 0, unchanged 1,
// unreadable 0").

#include "library/LibraryIndexer.h"

#include <QDialog>

#include <atomic>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace lumo {

class AppLibrary;

class LibraryAddDlg : public QDialog {
  public:
    // The work starts when the dialog is shown.
    LibraryAddDlg(AppLibrary& library, std::string folder, RecordSettings settings,
                  QWidget* parent = nullptr);

    QProgressBar* progressBar() const { return progress_; }
    QLabel* countsLabel() const { return counts_; }
    // Abort while the work runs, Close when it is done.
    QPushButton* button() const { return button_; }
    bool running() const { return started_ && !finished_; }
    bool finished() const { return finished_; }
    // The summary of the work, once finished.
    const AddSummary& summary() const { return summary_; }
    // What the window's status bar keeps once the dialog is closed.
    std::string statusText() const;

    // Abort and Escape stop the work between batches; the dialog stays until it is done.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void start();
    void onProgress(std::size_t done, std::size_t total);
    void onDone(const AddSummary& s);

    AppLibrary& library_;
    std::string folder_;
    RecordSettings settings_;
    std::shared_ptr<std::atomic<bool>> abort_ = std::make_shared<std::atomic<bool>>(false);
    QProgressBar* progress_;
    QLabel* counts_;
    QPushButton* button_;
    AddSummary summary_;
    bool started_ = false;
    bool finished_ = false;
};

// "added A, updated U, unchanged C, unreadable R", as lumo-cli library add prints it.
std::string addCountsText(const AddSummary& s);

} // namespace lumo
