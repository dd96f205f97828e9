#pragma once
// CT History (File Utilities): the shown record's CT as the record library knows it, one tap
// at a time against the baseline the engineer chooses: the page of app/CtHistoryPage on the
// screen (scrolled, so the buttons stay on a small screen), printed and exported to PDF with
// every tap.

#include "app/CtHistoryPage.h"
#include "library/SisterUnits.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QTabWidget;

namespace lumo {

class COdoDoc;
class SisterUnitsTab;
class DialogRunner;
class PrinterSettings;

class CtHistoryDlg : public QDialog {
  public:
    // history: the CT's whole history; the tap box lists its taps. Print's dialog is shown
    // by `dialogs`, on a printer made from `printer`.
    CtHistoryDlg(CtHistoryPageData history, DialogRunner& dialogs, PrinterSettings& printer,
                 QWidget* parent = nullptr);

    QComboBox* tapBox() const { return taps_; }
    // "History" and "Sister units".
    QTabWidget* tabs() const { return tabs_; }
    SisterUnitsTab* sistersTab() const { return sisters_; }
    // The CT's sister units as the library gave them, or why there are none.
    void setSisterUnits(const std::optional<SisterUnits>& units, const std::string& error);
    QComboBox* baselineBox() const { return baselines_; }
    // The page of the tap chosen.
    const CtHistoryPageData& page() const { return data_; }

    // Writes every tap's pages as one PDF, atomically. False with error naming the file.
    bool exportPdf(const std::string& path, std::string& error) const;
    // Prints every tap's pages after the print dialog.
    void print();

    // Takes the size the page wants within the room a screen has (the tests give a small one).
    void fitToScreen(const QRect& room);

    // Asks for the PDF's name (tests replace it); empty for Cancel.
    std::function<std::string(const std::string& suggested)> askPdfName;

  private:
    void chooseTap(int index);
    void chooseBaseline(int index);
    void onExportPdf();

    CtHistoryPageData data_;
    DialogRunner& dialogs_;
    PrinterSettings& printer_;
    QComboBox* taps_ = nullptr;
    QComboBox* baselines_ = nullptr;
    QWidget* pageView_ = nullptr;
    QWidget* scroll_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    SisterUnitsTab* sisters_ = nullptr;
};

// What the CT History command asks the library for: the CT of the document's single record
// and the tap of the test in view. A record without a serial number gets a message and
// nullopt.
std::optional<CtHistoryPageData> ctHistoryRequest(const COdoDoc& doc);

// What the CT History command reads on the library's thread: the history, and the sister units
// (sistersError says why they could not be read; the history shows all the same).
struct CtHistoryAnswer {
    CtHistoryRead history;
    std::optional<SisterUnits> sisters;
    std::string sistersError;
};
// Both read from the library (readCtHistory, readSisterUnits), off the window's thread; nullopt
// with error when the history cannot be.
std::optional<CtHistoryAnswer> readCtHistoryAnswer(RecordLibrary& library,
                                                   const std::string& manufacturer,
                                                   const std::string& serial, std::string& error);

// The dialog on the CT's history as the library gave it, on the tap asked for. It is shown by
// `dialogs`; it prints on a printer made from `printer`.
void showCtHistory(CtHistoryPageData request, CtHistoryAnswer read, DialogRunner& dialogs,
                   PrinterSettings& printer, QWidget* parent);

} // namespace lumo
