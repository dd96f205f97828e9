/*
 * Carries the printer choices from one job to the next: keep copies them off a printer, and
 * makePrinter puts them on a new one. The orientation can also come from setOrientation, before or
 * after a dialog.
 */
#include "app/PrinterSettings.h"

namespace lumo {
namespace {

QPageLayout::Orientation orientationOf(int landscape) {
    return landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

} // namespace

void PrinterSettings::setOrientation(int landscape) {
    orientation_ = landscape ? 1 : 0;
    // A layout already kept turns too, so it and orientation_ agree when makePrinter applies both.
    if (layout_) layout_->setOrientation(orientationOf(orientation_));
}

std::unique_ptr<QPrinter> PrinterSettings::makePrinter() const {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (chosen_) {
        if (format_ == QPrinter::PdfFormat) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(outputFile_);
        } else {
            printer->setPrinterName(printerName_);
        }
        printer->setCopyCount(copies_);
        printer->setCollateCopies(collate_);
        printer->setColorMode(colour_);
        printer->setDuplex(duplex_);
    }
    if (layout_) printer->setPageLayout(*layout_);
    // Needed while no layout is kept, when the orientation has no other way to the printer.
    if (orientation_ >= 0) printer->setPageOrientation(orientationOf(orientation_));
    printer->setResolution(kPrintResolution);
    return printer;
}

void PrinterSettings::keep(const QPrinter& printer) {
    chosen_ = true;
    format_ = printer.outputFormat();
    printerName_ = printer.printerName();
    outputFile_ = printer.outputFileName();
    layout_ = printer.pageLayout();
    // Read from the layout just stored, so a page turned in the dialog replaces the orientation
    // asked for earlier.
    orientation_ = layout_->orientation() == QPageLayout::Landscape ? 1 : 0;
    copies_ = printer.copyCount();
    collate_ = printer.collateCopies();
    colour_ = printer.colorMode();
    duplex_ = printer.duplex();
}

} // namespace lumo
