#pragma once
// CT Rating: the rating of the shown record's CT (its class, the full-winding tap, the
// winding resistance of each tap, the winding's temperature then and its conductor, how often it
// is to be tested), filled from
// the record library's rating (with who set it and when) and kept there. OK keeps the dialog
// open, with a warning naming the field, until every field reads; an empty class removes the
// CT's rating.

#include "library/RatingStore.h"
#include "records/luTest.h"

#include <functional>
#include <optional>

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

namespace lumo {

// Where a record without a serial number gets one, said after the message that none applies.
inline constexpr const char* kEnterSerialHint =
    "Enter the CT's serial number in Edit Test (double-click the report), then set its rating.";

class AppLibrary;
class COdoDoc;
class DialogRunner;

class CtRatingDlg : public QDialog {
  public:
    // kept: what the record library keeps for the record's CT (empty: no rating yet); the
    // record must have a serial number.
    CtRatingDlg(const luTest& record, const std::optional<KeptRating>& kept,
                QWidget* parent = nullptr);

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
    // How often the CT is to be tested ("6y", "18m"; empty: the record library's default).
    QLineEdit* intervalEdit() const { return interval_; }

    // "set 2027-01-05 03:10:00 UTC by alice", or that the library keeps no rating for the CT.
    QLabel* changeLabel() const { return change_; }

    // Reads the fields into the CT's rating. False, with the problem shown as a warning, when
    // a field does not read.
    bool apply();
    void accept() override;
    // After OK: the rating to keep, or nothing to forget the CT's rating (an empty class).
    const std::optional<CtRating>& rating() const { return rating_; }
    // Whether OK changes anything: an empty class for a CT without a rating does not.
    bool changes() const { return rating_ || kept_; }

  private:
    const luTest& record_;
    std::optional<KeptRating> kept_;
    std::optional<CtRating> rating_;
    QLabel* change_ = nullptr;
    QLineEdit* class_ = nullptr;
    QComboBox* fullTap_ = nullptr;
    std::vector<std::string> taps_;
    std::vector<QLineEdit*> rct_;
    QLineEdit* rctTemp_ = nullptr;
    QComboBox* conductor_ = nullptr;
    QLineEdit* interval_ = nullptr;
};

// The CT Rating command on the document's record: the record library is asked for the CT's
// rating on its own thread and the dialog opens with the answer, if the record is still shown.
// A record without a serial number, or a library that cannot give the rating, gets a message
// (also in the status bar) and no dialog. After OK the rating is kept through the library's
// thread, and once it is the document asks for it again: its assessment and page list follow
// the library. The dialog is shown by `dialogs`. busy is the caller's own flag, true from the
// question until the dialog closes: the command does nothing meanwhile, so quick clicks open
// one dialog.
void runCtRatingCommand(COdoDoc& doc, AppLibrary& library, DialogRunner& dialogs, QWidget* parent,
                        std::function<void(const std::string&)> status, bool& busy);

} // namespace lumo
