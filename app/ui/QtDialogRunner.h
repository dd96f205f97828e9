#pragma once
// The dialogs on the screen: exec() for our own, Qt's print, preview and page set-up
// dialogs, and the desktop's file manager (xdg-open) for a folder.

#include "app/DialogRunner.h"

namespace lumo {

class QtDialogRunner : public DialogRunner {
  public:
    bool run(QDialog& dialog) override;
    bool print(QPrinter& printer, int pages, QWidget* parent) override;
    void preview(QPrinter& printer, const std::function<void(QPrinter*)>& paint,
                 QWidget* parent) override;
    bool pageSetup(QPrinter& printer, QWidget* parent) override;
    void openFolder(const std::string& folder) override;
};

} // namespace lumo
