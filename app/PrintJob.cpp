#include "app/PrintJob.h"

#include "app/DialogRunner.h"

#include "core/TextEncoding.h"
#include "core/UserInterface.h"
#include "report/PainterCanvas.h"
#include "report/ReportPage.h"
#include "report/ReportSource.h"

#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace lumo {
namespace {

// The page layout's fixed line widths and marker sizes (curve lines 5 units wide, knee
// markers 20 units across) are sized for a printer of 300 dots per inch: at the 1200 of a
// high-resolution job the curve would be as thin as the grid and the knee markers specks.
constexpr int kPrintResolution = 300;

int g_orientation = -1;
QPrinter* g_printer = nullptr;

void applyOrientation(QPrinter& printer) {
    if (g_orientation < 0) return;
    printer.setPageOrientation(g_orientation ? QPageLayout::Landscape : QPageLayout::Portrait);
}

} // namespace

PrintJob::PrintJob(const ReportSource& doc, const ReportSettings& settings)
    : doc_(doc), settings_(settings), logo_(loadLogo(settings.logoFile)) {}

int PrintJob::pageCount() const {
    return static_cast<int>(doc_.pageList().size());
}

bool PrintJob::print(QPrinter& printer, int first, int last) const {
    first = std::max(first, 1);
    last = std::min(last, pageCount());
    if (first > last) return false;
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

QPrinter& defaultPrinter() {
    // Lives to the end of the process, past the application object that printing needs.
    if (!g_printer) {
        g_printer = new QPrinter(QPrinter::HighResolution);
        g_printer->setResolution(kPrintResolution);
        applyOrientation(*g_printer);
    }
    return *g_printer;
}

void SetPrinterOrientation(int landscape) {
    g_orientation = landscape ? 1 : 0;
    if (g_printer) applyOrientation(*g_printer);
}

int requestedPrinterOrientation() {
    return g_orientation;
}

void OnFilePrint(const ReportSource& doc, const ReportSettings& settings, bool withDialog,
                 int currentPage, DialogRunner& dialogs, QWidget* parent) {
    const PrintJob job(doc, settings);
    const int pages = job.pageCount();
    if (pages == 0) return;
    QPrinter& printer = defaultPrinter();
    int first = 1, last = pages;
    if (withDialog) {
        // A range left from the last job does not carry over.
        printer.setPrintRange(QPrinter::AllPages);
        printer.setFromTo(0, 0);
        if (!dialogs.print(printer, pages, parent)) return;
        switch (printer.printRange()) {
        case QPrinter::PageRange:
            if (printer.fromPage() > 0) first = printer.fromPage();
            if (printer.toPage() > 0) last = printer.toPage();
            break;
        case QPrinter::CurrentPage:
            first = last = currentPage + 1;
            break;
        default:
            break;
        }
    }
    // A printer or file that cannot be opened would otherwise print nothing without a word.
    if (!job.print(printer, first, last)) ui().ShowMessage(printFailureText(printer, "the report"));
}

void OnFilePrintPreview(const ReportSource& doc, const ReportSettings& settings,
                        DialogRunner& dialogs, QWidget* parent) {
    const PrintJob job(doc, settings);
    if (job.pageCount() == 0) return;
    // The preview takes its title from the printer: this record's, not the last job's.
    job.nameJob(defaultPrinter());
    dialogs.preview(
        defaultPrinter(), [&job](QPrinter* p) { job.print(*p); }, parent);
}

void OnFilePrintSetup(DialogRunner& dialogs, QWidget* parent) {
    dialogs.pageSetup(defaultPrinter(), parent);
}

} // namespace lumo
