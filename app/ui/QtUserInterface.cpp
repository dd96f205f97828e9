#include "app/ui/QtUserInterface.h"

#include "app/ui/DisplayText.h"
#include "core/PathJoin.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QTimer>
#include <QVBoxLayout>

namespace lumo {
namespace {
QString q(const std::string& s) {
    return displayText(s);
}

// The work closes the box, not the user: Escape is ignored.
class WaitDialog : public QDialog {
  public:
    using QDialog::QDialog;
    void reject() override {}
};

Answer toAnswer(int button) {
    switch (button) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Ok:
        return Answer::Ok;
    default:
        return Answer::Cancel;
    }
}
} // namespace

QtUserInterface::QtUserInterface() : previous_(setUserInterface(this)) {}

QtUserInterface::~QtUserInterface() {
    setUserInterface(previous_);
}

void QtUserInterface::ShowCaptioned(const std::string& caption, const std::string& text) {
    // Owned by no window, like the device's messages that may come while no dialog is up.
    QMessageBox box(QMessageBox::NoIcon, q(caption), q(text), QMessageBox::Ok);
    box.exec();
}

Answer QtUserInterface::AskYesNo(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Question, q(caption), q(text), QMessageBox::Yes | QMessageBox::No);
    return toAnswer(box.exec());
}

Answer QtUserInterface::AskYesNoCancel(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Question, q(caption), q(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return toAnswer(box.exec());
}

std::optional<std::string> QtUserInterface::BrowseForFolder(const std::string& title,
                                                            const std::string& startFolder) {
    const QString chosen = QFileDialog::getExistingDirectory(
        mainWindow_, q(title), QString::fromStdString(startFolder), QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

std::string QtUserInterface::MainCaption() {
    if (!mainWindow_) return caption_;
    QString title = mainWindow_->windowTitle();
    const QString note = mainWindow_->property(kCaptionNoteProperty).toString();
    if (!note.isEmpty() && title.endsWith(note)) title.chop(note.size());
    return title.toStdString();
}

void QtUserInterface::SetMainCaption(const std::string& caption) {
    caption_ = caption;
    if (mainWindow_)
        mainWindow_->setWindowTitle(q(caption) +
                                    mainWindow_->property(kCaptionNoteProperty).toString());
}

void QtUserInterface::PumpMessages(int maxMessages) {
    // One pass over what is pending, never a wait: the caller goes back to its poll at once.
    (void)maxMessages;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtUserInterface::RunWithWaitDialog(const std::string& caption, const std::string& text,
                                        const std::function<void()>& work) {
    WaitDialog dialog(mainWindow_);
    dialog.setWindowTitle(q(caption));
    dialog.setModal(true);
    // The work ends the box, not the user.
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(q(text), &dialog);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);

    auto* movie = new QMovie(QString::fromStdString(joinPath(installDir_, "progress.gif")),
                             QByteArray(), &dialog);
    if (movie->isValid()) {
        auto* picture = new QLabel(&dialog);
        picture->setAlignment(Qt::AlignCenter);
        picture->setMovie(movie);
        layout->addWidget(picture);
        movie->start();
    }
    dialog.setMinimumWidth(320);

    // The box is on the screen before the work starts: the first tick of a 20 ms timer stops
    // the timer, runs the work and closes the box.
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, &dialog, [&] {
        timer.stop();
        work();
        dialog.accept();
    });
    timer.start();
    dialog.exec();
}

} // namespace lumo
