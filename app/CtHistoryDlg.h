#pragma once
// CT History (File Utilities): the shown record's CT as the record library knows it, one tap
// at a time: the page of app/CtHistoryPage on the screen, printable and exportable to PDF.

#include "app/CtHistoryPage.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;

namespace lumo {

class COdoDoc;
class DialogRunner;
class PrinterSettings;

class CtHistoryDlg : public QDialog {
  public:
    // history: the CT's whole history; the tap box lists its taps. Print's dialog is shown
    // by `dialogs`, on a printer made from `printer`.
    CtHistoryDlg(CtHistoryPageData history, DialogRunner& dialogs, PrinterSettings& printer,
                 QWidget* parent = nullptr);

    QComboBox* tapBox() const { return taps_; }
    // The page of the tap chosen.
    const CtHistoryPageData& page() const { return data_; }

    // Writes the page as a one-page PDF, atomically. False with error naming the file.
    bool exportPdf(const std::string& path, std::string& error) const;
    // Prints the page after the print dialog.
    void print();

    // Asks for the PDF's name (tests replace it); empty for Cancel.
    std::function<std::string(const std::string& suggested)> askPdfName;

  private:
    void chooseTap(int index);
    void onExportPdf();

    CtHistoryPageData data_;
    DialogRunner& dialogs_;
    PrinterSettings& printer_;
    QComboBox* taps_ = nullptr;
    QWidget* pageView_ = nullptr;
};

// What the CT History command asks the library for: the CT of the document's single record
// and the tap of the test in view. A record without a serial number gets a message and
// nullopt.
std::optional<CtHistoryPageData> ctHistoryRequest(const COdoDoc& doc);

// The dialog on the CT's records as the library gave them (oldest first). It is shown by
// `dialogs`; it prints on a printer made from `printer`.
void showCtHistory(CtHistoryPageData request, const std::vector<HistoryRecord>& records,
                   const ChangeLimits& limits, DialogRunner& dialogs, PrinterSettings& printer,
                   QWidget* parent);

} // namespace lumo
