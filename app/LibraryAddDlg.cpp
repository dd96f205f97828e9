/*
 * Shows one run of AppLibrary::addFiles, from the first show of the dialog to its closing. The
 * library reports back through callbacks that lead to onProgress and then onDone. started_ and
 * finished_ hold the state: while the work runs, reject only raises the shared abort flag, and the
 * dialog can be closed once onDone has come.
 */
#include "app/LibraryAddDlg.h"

#include "app/AppLibrary.h"
#include "core/TextEncoding.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumo {

// Holds the four counts only; onDone and statusText add what they tell of errors, a stop and files
// not added.
std::string addCountsText(const AddSummary& s) {
    return "added " + std::to_string(s.added) + ", updated " + std::to_string(s.updated) +
           ", unchanged " + std::to_string(s.unchanged) + ", unreadable " +
           std::to_string(s.unreadable);
}

LibraryAddDlg::LibraryAddDlg(AppLibrary& library, std::string folder, RecordSettings settings,
                             QWidget* parent)
    : QDialog(parent), library_(library), folder_(std::move(folder)), settings_(settings) {
    setWindowTitle(QStringLiteral("Add Folder to Library"));
    auto* layout = new QVBoxLayout(this);
    auto* what = new QLabel(
        QString::fromStdString("Adding the record files of " + fileNameToUtf8(folder_) +
                               " and its folders to the record library " + library_.name()),
        this);
    what->setWordWrap(true);
    layout->addWidget(what);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 0); // busy until the files to read are known
    layout->addWidget(progress_);
    counts_ = new QLabel(QStringLiteral("Looking for record files..."), this);
    counts_->setWordWrap(true);
    counts_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(counts_);
    auto* buttons = new QDialogButtonBox(this);
    button_ = buttons->addButton(QStringLiteral("Abort"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // finished_ is read at the click, so the one button serves as Abort and later as Close without
    // being connected anew.
    connect(button_, &QPushButton::clicked, this, [this] {
        if (finished_)
            accept();
        else
            reject();
    });
    resize(520, 160);
}

void LibraryAddDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    start();
}

void LibraryAddDlg::start() {
    // A dialog can get more than one show event, for instance when it is restored after being
    // minimized; the work must start once.
    if (started_) return;
    started_ = true;
    QPointer<LibraryAddDlg> self(this);
    // The abort test holds its own share of the flag and the other two callbacks a QPointer, so
    // none of them relies on the dialog still existing.
    library_.addFiles(
        {folder_}, settings_, [abort = abort_] { return abort->load(); },
        [self](std::size_t done, std::size_t total) {
            if (self) self->onProgress(done, total);
        },
        [self](const AddSummary& s) {
            if (self) self->onDone(s);
        });
}

void LibraryAddDlg::onProgress(std::size_t done, std::size_t total) {
    if (finished_) return;
    // A total of 0 makes the range 0 to 0, which shows the busy bar again.
    progress_->setRange(0, static_cast<int>(total));
    progress_->setValue(static_cast<int>(done));
    counts_->setText(QString::fromStdString(std::to_string(done) + " of " + std::to_string(total) +
                                            " files read"));
}

void LibraryAddDlg::onDone(const AddSummary& s) {
    summary_ = s;
    finished_ = true;
    // A full bar however far the reading came, also after a stop at 4 of 10 files.
    progress_->setRange(0, 1);
    progress_->setValue(1);
    std::string text = addCountsText(s);
    if (!s.error.empty()) text += "\n" + s.error;
    if (s.aborted) text += "\nStopped";
    if (s.notAdded)
        text += "\n" + std::to_string(s.notAdded) +
                (s.notAdded == 1 ? " file was not added" : " files were not added");
    counts_->setText(QString::fromStdString(text));
    button_->setText(QStringLiteral("Close"));
    // reject disabled the button if the work was stopped.
    button_->setEnabled(true);
    // A server's message runs to several lines: the dialog grows to show all of it (the
    // layout does not follow a wrapped label's height by itself).
    layout()->activate();
    // Grows only: at a height of 160, a needed 210 resizes the dialog, a needed 120 leaves it.
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > height()) resize(width(), needed);
}

std::string LibraryAddDlg::statusText() const {
    if (!finished_) return {};
    std::string text = "Library: " + addCountsText(summary_) + " from " + fileNameToUtf8(folder_);
    // The status bar gets the number of files missed, as in "; 2 not added", but not the error's
    // text.
    if (summary_.aborted || !summary_.error.empty())
        text += "; " + std::to_string(summary_.notAdded) + " not added";
    return text;
}

void LibraryAddDlg::reject() {
    // Escape and the window's close button come here too. Before the start or after the end there
    // is nothing to stop, so the dialog closes.
    if (finished_ || !started_) {
        QDialog::reject();
        return;
    }
    // Stopped between batches: what was written stays, and the counts say what was done.
    abort_->store(true);
    // Stays disabled until onDone turns it into Close; another Escape meanwhile just sets the flag
    // again.
    button_->setEnabled(false);
    counts_->setText(QStringLiteral("Stopping after the files being written..."));
}

} // namespace lumo
