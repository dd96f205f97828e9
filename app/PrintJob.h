#pragma once
// Printing the report: every page of the document's page list (or the range the print dialog
// gives) drawn by the renderer with its printing flag, the logo band across the top of each
// printed page; the print preview; and the session's printer settings that Print Setup and
// the orientation setting change.

#include "report/ReportSettings.h"

#include <QImage>

#include <functional>

class QPrinter;
class QWidget;

namespace lumo {

class ReportSource;

class PrintJob {
  public:
    PrintJob(const ReportSource& doc, const ReportSettings& settings);

    int pageCount() const;
    // Prints pages first to last (numbered from 1, both included; clamped to the page list)
    // on the printer, one printed page each. False when the printer cannot be opened or
    // there is no page to print.
    bool print(QPrinter& printer, int first, int last) const;
    // Every page.
    bool print(QPrinter& printer) const { return print(printer, 1, pageCount()); }

  private:
    const ReportSource& doc_;
    ReportSettings settings_;
    QImage logo_;
};

// The application's printer settings, kept for the session: made on first use, in the
// orientation last asked for by SetPrinterOrientation.
QPrinter& defaultPrinter();
// Landscape when the flag is nonzero, portrait otherwise.
void SetPrinterOrientation(int landscape);
// The orientation last asked for: 1 landscape, 0 portrait, -1 none yet (the printer keeps
// its own default).
int requestedPrinterOrientation();

// The dialogs of the print commands. They run modally by default; tests replace them.
struct PrintDialogs {
    // The print dialog on the printer with the page range 1..pages; true for OK.
    std::function<bool(QPrinter&, int pages, QWidget* parent)> print;
    // The preview dialog; `paint` draws the pages on the printer it is handed.
    std::function<void(QPrinter&, const std::function<void(QPrinter*)>& paint, QWidget* parent)>
        preview;
    // The page set-up dialog on the printer; true for OK.
    std::function<bool(QPrinter&, QWidget* parent)> setup;
};
PrintDialogs& printDialogs();

// The commands. Print with the dialog (or straight to the printer without it), Print
// Preview and Print Setup. Print and Print Preview do nothing while the document has no page.
void OnFilePrint(const ReportSource& doc, const ReportSettings& settings, bool withDialog,
                 int currentPage, QWidget* parent);
void OnFilePrintPreview(const ReportSource& doc, const ReportSettings& settings, QWidget* parent);
void OnFilePrintSetup(QWidget* parent);

} // namespace lumo
