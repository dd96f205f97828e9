#pragma once
// The Edit Test dialog: a record's header texts, knee point marker, frequency, one row per
// test (nameplate ratio, test boxes, excitation voltage, note, "Repeat Test") and the report's
// tap order, bound one to one to an EditForm. OK collects the form into the record; Cancel
// leaves it as it was, apart from a note pad kept with the note pad's own OK. Repeat Tests
// measures the chosen taps again and, when that run ends with OK, replaces their tests.

#include "execution/EditModel.h"

#include <QDialog>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace lumo {

class UserInterface;

class CSortListCtrl;
class ZedDevice;
class DialogRunner;
class luTest;

// The header boxes, in the order they stand: the left column, then the right one.
enum class EditHeaderBox {
    Company,
    Station,
    Circuit,
    Mfr,
    Model,
    SerialNumber,
    Operator,
    Comments
};
inline constexpr int kEditHeaderBoxes = 8;

class dlgEditTest : public QDialog {
  public:
    // The controls of one test row, left to right.
    struct RowControls {
        QLabel* tap;
        // In place of the label for a record without a plan: "" (no tap) and the ten taps.
        QComboBox* tapChoice;
        QLineEdit* primary;
        QLabel* slash;
        QLineEdit* secondary;
        QCheckBox* ratio;
        QCheckBox* excitation;
        QComboBox* voltage;
        QLineEdit* note;
        QCheckBox* repeat;
    };

    // The run of Repeat Tests: runs the request's plan on the device in repeat mode. When it
    // ended with OK: how many plan rows were completed (the first ones; a run aborted after
    // some rows keeps those), with runBlock holding the run record's device block. 0 when it
    // was cancelled.
    using RepeatRun = std::function<int(const RepeatRequest& request,
                                        std::array<std::uint8_t, kDeviceBlockSize>& runBlock)>;

    // Edits record (owned by the caller, alive while the dialog lives). Opening asks zed
    // (none: no device) for attention without messages; only a device that answers lets
    // tests be repeated. The note pad is shown by `dialogs`.
    // channel: what the dialog and the dialogs it opens tell the user.
    dlgEditTest(luTest& record, ZedDevice* zed, DialogRunner& dialogs, UserInterface& channel,
                QWidget* parent = nullptr);

    // OK: the form into the record, then the dialog closes; a text with a character the
    // record's code page cannot hold is refused with a message naming its box instead.
    void OnOK();
    // The note pad; its OK stores the note in the record at once.
    void OnNotepad();
    // Runs the chosen tests again; see RepeatRun.
    void OnRepeatTests();
    // The up-down control beside the tap order list: -1 moves the selected tap up a row.
    void OnTapStep(int step);

    // Set by whoever can run a plan on the device; while empty, Repeat Tests runs nothing.
    RepeatRun runRepeat;

    bool deviceAnswered() const { return form_.deviceAnswered; }
    // The model type the device reported at opening (0 without a device).
    int deviceModelType() const { return modelType_; }
    // The form as the controls show it now.
    const EditForm& form();

    QLineEdit* headerBox(EditHeaderBox box) const { return header_[static_cast<std::size_t>(box)]; }
    QComboBox* kneeMarker() const { return knee_; }
    QComboBox* frequency() const { return frequency_; }
    const RowControls& row(int r) const { return rows_[static_cast<std::size_t>(r)]; }
    CSortListCtrl* tapOrderList() const { return tapList_; }
    QToolButton* tapUpButton() const { return tapUp_; }
    QToolButton* tapDownButton() const { return tapDown_; }
    QPushButton* notepadButton() const { return notepad_; }
    QPushButton* repeatTestsButton() const { return repeatTests_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    // Takes the size the form wants within the room a screen has (the tests give a small one).
    void fitToScreen(const QRect& room);

  private:
    UserInterface& channel_;
    // Form to controls and back; the controls hold nothing the form does not.
    void showForm();
    void showTapOrder();
    void readControls();
    // A "Repeat Test" or test box was clicked.
    void onRowChecked();
    // Shows the form's refusal of a number or a text the record cannot hold; true when there
    // was one.
    bool refusesTypedText();

    luTest& record_;
    DialogRunner& dialogs_;
    EditForm form_;
    int modelType_ = 0;
    std::array<QLineEdit*, kEditHeaderBoxes> header_{};
    QComboBox* knee_ = nullptr;
    QComboBox* frequency_ = nullptr;
    std::array<RowControls, kEditFormRows> rows_{};
    CSortListCtrl* tapList_ = nullptr;
    QToolButton* tapUp_ = nullptr;
    QToolButton* tapDown_ = nullptr;
    QPushButton* notepad_ = nullptr;
    QPushButton* repeatTests_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QWidget* body_ = nullptr; // all above the buttons, in a scroll area
};

} // namespace lumo
