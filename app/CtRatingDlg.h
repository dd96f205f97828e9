#pragma once
// CT Rating: the rating of the shown record's CT (its class, the full-winding tap, the
// winding resistance of each tap, the winding's temperature then and its conductor), filled from
// the user's rating library and saved to it. OK keeps the dialog open, with a warning naming the
// field, until every field reads; an empty class removes the CT's rating.

#include "app/settings/RatingLibrary.h"
#include "records/luTest.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

namespace lumo {

// Where a record without a serial number gets one, said after the message that none applies.
inline constexpr const char* kEnterSerialHint =
    "Enter the CT's serial number in Edit Test (double-click the report), then set its rating.";

class COdoDoc;
class DialogRunner;

class CtRatingDlg : public QDialog {
  public:
    // The library must be loaded and outlive the dialog; the record must have a serial number.
    CtRatingDlg(const luTest& record, RatingLibrary& library, QWidget* parent = nullptr);

    QLineEdit* classEdit() const { return class_; }
    // "" (the tap with the largest nameplate ratio) and the record's taps.
    QComboBox* fullTapBox() const { return fullTap_; }
    // The record's taps in test order, each once, with the Rct box of each.
    const std::vector<std::string>& taps() const { return taps_; }
    QLineEdit* rctEdit(std::size_t i) const { return rct_[i]; }
    // The winding's temperature when Rct was measured (deg C; empty: not known) and its
    // conductor ("Cu", "Al").
    QLineEdit* rctTempEdit() const { return rctTemp_; }
    QComboBox* conductorBox() const { return conductor_; }

    // Reads the fields into the CT's rating and saves the library. False, with the problem
    // shown as a warning, when a field does not read or the library cannot be written; the
    // library file is then as it was.
    bool apply();
    void accept() override;

  private:
    const luTest& record_;
    RatingLibrary& library_;
    QLineEdit* class_ = nullptr;
    QComboBox* fullTap_ = nullptr;
    std::vector<std::string> taps_;
    std::vector<QLineEdit*> rct_;
    QLineEdit* rctTemp_ = nullptr;
    QComboBox* conductor_ = nullptr;
};

// The CT Rating command on the document's record: a record without a serial number, or an
// unreadable library, gets a message and no dialog. After OK the document's assessment and
// page list follow the library. The dialog is shown by `dialogs`. Returns true when the
// rating changed.
bool runCtRatingCommand(COdoDoc& doc, DialogRunner& dialogs, QWidget* parent);

} // namespace lumo
