#pragma once
// Printing the report: every page of the document's page list (or the range the print dialog
// gives) drawn by the renderer with its printing flag, the logo band across the top of each
// printed page; the print preview; Print Setup. Each job prints on a printer of its own, made
// from the application's printer settings (PrinterSettings.h).

#include "report/ReportSettings.h"

#include <QImage>

#include <string>

class QPrinter;
class QWidget;

namespace lumo {

class DialogRunner;
class PrinterSettings;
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
    // Names the job on the printer after the record's file, as the queue and a preview show it.
    void nameJob(QPrinter& printer) const;

  private:
    const ReportSource& doc_;
    ReportSettings settings_;
    QImage logo_;
};

// Why a print job could not start, for its message: no printer installed, the PDF file that
// cannot be written, or the printer named. `what`: "the report".
std::string printFailureText(const QPrinter& printer, const std::string& what);

// The commands. Print with the dialog (or straight to the printer without it), Print
// Preview and Print Setup, their dialogs shown by `dialogs`; what a dialog accepted chooses
// is kept in `printer` for the jobs after it. Print and Print Preview do nothing while the
// document has no page.
void OnFilePrint(const ReportSource& doc, const ReportSettings& settings, PrinterSettings& printer,
                 bool withDialog, int currentPage, DialogRunner& dialogs, QWidget* parent);
void OnFilePrintPreview(const ReportSource& doc, const ReportSettings& settings,
                        PrinterSettings& printer, DialogRunner& dialogs, QWidget* parent);
void OnFilePrintSetup(PrinterSettings& printer, DialogRunner& dialogs, QWidget* parent);

} // namespace lumo
