#pragma once
// How the window and its commands show a dialog and wait for it: our own modal dialogs, the
// print, preview and page set-up dialogs, and the file manager on a folder. The application
// shows them on the screen (app/ui/QtDialogRunner.h); tests answer them instead. The
// application owns one and hands it to every command and dialog that opens another.

#include <functional>
#include <string>

class QDialog;
class QPrinter;
class QWidget;

namespace lumo {

class DialogRunner {
  public:
    virtual ~DialogRunner() = default;

    // Shows the dialog modally until it closes; true when it closed accepted (OK). A caller
    // that only shows a dialog ignores the result.
    virtual bool run(QDialog& dialog) = 0;
    // The print dialog on the printer with the page range 1..pages; true for Print, with the
    // range chosen left on the printer.
    virtual bool print(QPrinter& printer, int pages, QWidget* parent) = 0;
    // The print preview; paint draws the pages on the printer it is handed.
    virtual void preview(QPrinter& printer, const std::function<void(QPrinter*)>& paint,
                         QWidget* parent) = 0;
    // The page set-up dialog on the printer; true for OK.
    virtual bool pageSetup(QPrinter& printer, QWidget* parent) = 0;
    // Opens the desktop's file manager on the folder and returns without waiting for it.
    virtual void openFolder(const std::string& folder) = 0;
};

} // namespace lumo
