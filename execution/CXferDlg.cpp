#include "execution/CXferDlg.h"

#include "app/SharedRoutines.h"
#include "core/CFormat.h"
#include "core/PathJoin.h"
#include "core/TextEncoding.h"
#include "core/UserInterface.h"
#include "device/ZedDevice.h"
#include "execution/DlgPrompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace lumo {

CXferDlg::CXferDlg(ZedDevice& zed, QWidget* parent) : QDialog(parent), zed_(zed) {
    setWindowTitle(QStringLiteral("Transferring Test"));
    auto* column = new QVBoxLayout(this);
    auto* layout = new QHBoxLayout;
    layout->addWidget(new QLabel(QStringLiteral("Status:")));
    status_ = new QLabel;
    status_->setMinimumWidth(
        status_->fontMetrics().horizontalAdvance(QStringLiteral("Record 000 of 000")));
    layout->addWidget(status_, 1);
    abort_ = new QPushButton(QStringLiteral("Abort"));
    layout->addWidget(abort_);
    column->addLayout(layout);
    // The bytes of the item under way against its expected size, in percent.
    progress_ = new QProgressBar;
    progress_->setRange(0, 100);
    progress_->setValue(0);
    column->addWidget(progress_);
    connect(abort_, &QPushButton::clicked, this, [this] { OnAbort(); });

    askFileName = [this](const std::string& caption, const std::string& label) {
        return dlgPrompt::Ask(caption, label, this);
    };

    // The start trigger: the first tick stops the timer and runs the transfer inside it.
    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] {
        timer_->stop();
        RunTransfer();
    });
    timer_->start();
}

void CXferDlg::OnAbort() {
    aborted = true;
    zed_.SetAbort(true);
}

void CXferDlg::ShowProgress(std::size_t received, std::size_t expected) {
    const bool complete = received >= expected;
    if (!throttle_.due(ProgressThrottle::Clock::now(), complete)) return;
    const int percent =
        expected == 0
            ? 100
            : static_cast<int>(std::min<std::size_t>(received, expected) * 100 / expected);
    progress_->setValue(percent);
    // Painted now: the reply lines may come faster than the waits that dispatch messages.
    progress_->repaint();
}

void CXferDlg::RunTransfer() {
    timer_->stop();
    const bool ok = Transfer();
    done(ok ? QDialog::Accepted : QDialog::Rejected);
}

bool CXferDlg::Transfer() {
    std::error_code ec;
    const std::string start =
        startFolder.empty() ? std::filesystem::current_path(ec).string() : startFolder;
    const auto folder = zed_.Channel().BrowseForFolder("Select Folder to store files", start);
    if (!folder) return true;
    std::filesystem::current_path(*folder, ec);
    if (ec) {
        zed_.Channel().ShowMessage("Can't use folder " + fileNameToUtf8(*folder));
        return false;
    }

    // Every name below is joined to the chosen folder; nothing relies on the current one.
    savedFolder = *folder;
    // The device reports the bytes of each item as they arrive, for as long as this runs.
    struct ProgressHook {
        ZedDevice& zed;
        TransferProgress previous;
        ~ProgressHook() { zed.progress = std::move(previous); }
    } hook{zed_, zed_.progress};
    zed_.progress = [this](std::size_t received, std::size_t expected) {
        ShowProgress(received, expected);
    };

    bool result = true;
    bool overwriteAll = false;
    const int count = static_cast<int>(itemNumbers.size());
    for (std::size_t i = 0; i < itemNumbers.size(); ++i) {
        const int number = itemNumbers[i];
        std::string name = planMode ? cformat("%s%d.%s", filePrefix.c_str(), number, "plan")
                                    : (i < itemFileNames.size() ? itemFileNames[i] : "");
        if (itemPauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(itemPauseMs));

        // The item is named before anything is asked about its file.
        status_->setText(QString::fromStdString(
            cformat("%s %d of %d", planMode ? "Plan" : "Record", static_cast<int>(i) + 1, count)));
        status_->repaint();
        throttle_.reset();
        progress_->setValue(0);
        progress_->repaint();
        // A folder of that name is no file to overwrite: the save that follows fails and says so.
        if (!overwriteAll && FileExists(joinPath(savedFolder, name))) {
            overwriteAll = true;
            const Answer a =
                zed_.Channel().AskYesNoCancel("LUMO", "Overwrite file " + fileNameToUtf8(name));
            if (a == Answer::Cancel) break;
            if (a == Answer::No) {
                overwriteAll = false;
                const auto entered = askFileName("New Filename", "Enter Filename");
                if (!entered) continue;
                name = cformat("%s.%s", entered->c_str(), planMode ? "plan" : "test");
            }
        }

        zed_.lastError.clear();
        const std::string path = joinPath(savedFolder, name);
        result = planMode ? zed_.RetrievePlan(number, path)
                          : zed_.RetrieveRecord(number, path, recordSettings, autoExport);
        if (result) {
            lastSavedFile = path;
            ++savedCount;
        } else {
            // The status bar names the item and the first line of its message (the port advice
            // follows a blank line).
            std::string why = aborted ? std::string("aborted") : zed_.lastError;
            why = why.substr(0, why.find('\n'));
            failures.push_back({number, why.empty() ? "the device did not answer" : why});
        }
        if (aborted) break;
    }
    zed_.SetAbort(false);
    return result;
}

} // namespace lumo
