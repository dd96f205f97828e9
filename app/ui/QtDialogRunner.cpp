/*
 * Runs each dialog in a nested event loop that blocks the caller until the user closes it;
 * openFolder alone hands its work to the desktop. The QPrinter stays the caller's, and the dialogs
 * put the user's choices straight into it.
 */
#include "app/ui/QtDialogRunner.h"

#include <QDesktopServices>
#include <QDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QString>
#include <QUrl>

namespace lumo {

bool QtDialogRunner::run(QDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

bool QtDialogRunner::print(QPrinter& printer, int pages, QWidget* parent) {
    QPrintDialog dlg(&printer, parent);
    // For 12 pages the dialog accepts 1 to 12 and opens with that whole range filled in.
    dlg.setMinMax(1, pages);
    dlg.setFromTo(1, pages);
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
    return dlg.exec() == QDialog::Accepted;
}

void QtDialogRunner::preview(QPrinter& printer, const std::function<void(QPrinter*)>& paint,
                             QWidget* parent) {
    QPrintPreviewDialog dlg(&printer, parent);
    // Qt emits this at the first showing and again when the layout changes, so paint must bear
    // repeated calls. The reference to it stays valid because exec() ends before this method
    // returns.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                     [&paint](QPrinter* p) { paint(p); });
    dlg.exec();
}

bool QtDialogRunner::pageSetup(QPrinter& printer, QWidget* parent) {
    QPageSetupDialog dlg(&printer, parent);
    return dlg.exec() == QDialog::Accepted;
}

void QtDialogRunner::openFolder(const std::string& folder) {
    // xdg-open behind the scenes; it returns at once and the file manager runs on its own.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

} // namespace lumo
