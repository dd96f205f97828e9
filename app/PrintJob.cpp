#include "app/PrintJob.h"

#include "app/DialogRunner.h"
#include "app/PrinterSettings.h"

#include "core/TextEncoding.h"
#include "core/UserInterface.h"
#include "report/PainterCanvas.h"
#include "report/ReportPage.h"
#include "report/ReportSource.h"

#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <memory>

namespace lumo {

PrintJob::PrintJob(const ReportSource& doc, const ReportSettings& settings)
    : doc_(doc), settings_(settings), logo_(loadLogo(settings.logoFile)) {}

int PrintJob::pageCount() const {
    return static_cast<int>(doc_.pageList().size());
}

bool PrintJob::print(QPrinter& printer, int first, int last) const {
    first = std::max(first, 1);
    last = std::min(last, pageCount());
    if (first > last) return false;
    // A preview's printer comes with a resolution of its own.
    printer.setResolution(kPrintResolution);
    nameJob(printer);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // The printable area in device units, its top-left corner at the origin.
    const Rect R{0, 0, printer.width(), printer.height()};
    for (int page = first; page <= last; ++page) {
        if (page > first && !printer.newPage()) {
            painter.end();
            return false;
        }
        painter.save();
        PainterCanvas canvas(painter);
        DrawReportPage(canvas, doc_, R, page - 1, true, settings_, logo_);
        painter.restore();
    }
    return painter.end();
}

std::string printFailureText(const QPrinter& printer, const std::string& what) {
    const std::string file = printer.outputFileName().toStdString();
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        // Where no printer is installed the printer falls back to a PDF without a file.
        if (file.empty())
            return "Unable to print " + what +
                   ": no printer is installed. Print (Ctrl+P) can print to a PDF file instead.";
        return "Unable to print " + what + " to " + file + ": the file cannot be written.";
    }
    const std::string name = printer.printerName().toStdString();
    if (name.empty()) return "Unable to print " + what;
    return "Unable to print " + what + " on the printer \"" + name + "\".";
}

void PrintJob::nameJob(QPrinter& printer) const {
    // The print queue and the preview's title show the record's file name.
    printer.setDocName(QString::fromStdString(fileNameToUtf8(doc_.record(0).filename)));
}

void OnFilePrint(const ReportSource& doc, const ReportSettings& settings, PrinterSettings& printer,
                 bool withDialog, int currentPage, DialogRunner& dialogs, QWidget* parent) {
    const PrintJob job(doc, settings);
    const int pages = job.pageCount();
    if (pages == 0) return;
    // This job's own printer: whatever happens to it stays with it.
    const std::unique_ptr<QPrinter> jobPrinter = printer.makePrinter();
    int first = 1, last = pages;
    if (withDialog) {
        if (!dialogs.print(*jobPrinter, pages, parent)) return;
        printer.keep(*jobPrinter);
        switch (jobPrinter->printRange()) {
        case QPrinter::PageRange:
            if (jobPrinter->fromPage() > 0) first = jobPrinter->fromPage();
            if (jobPrinter->toPage() > 0) last = jobPrinter->toPage();
            break;
        case QPrinter::CurrentPage:
            first = last = currentPage + 1;
            break;
        default:
            break;
        }
    }
    // A printer or file that cannot be opened would otherwise print nothing without a word.
    if (!job.print(*jobPrinter, first, last))
        ui().ShowMessage(printFailureText(*jobPrinter, "the report"));
}

void OnFilePrintPreview(const ReportSource& doc, const ReportSettings& settings,
                        PrinterSettings& printer, DialogRunner& dialogs, QWidget* parent) {
    const PrintJob job(doc, settings);
    if (job.pageCount() == 0) return;
    const std::unique_ptr<QPrinter> jobPrinter = printer.makePrinter();
    // The preview takes its title from the printer.
    job.nameJob(*jobPrinter);
    dialogs.preview(
        *jobPrinter, [&job](QPrinter* p) { job.print(*p); }, parent);
    // The page and the printer set in the preview hold for the jobs after it.
    printer.keep(*jobPrinter);
}

void OnFilePrintSetup(PrinterSettings& printer, DialogRunner& dialogs, QWidget* parent) {
    const std::unique_ptr<QPrinter> setup = printer.makePrinter();
    if (dialogs.pageSetup(*setup, parent)) printer.keep(*setup);
}

} // namespace lumo
