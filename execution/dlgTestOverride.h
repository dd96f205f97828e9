#pragma once
// The Override Test Data dialog: one data point of a test typed in, as its number, its
// current and its voltage (point 1, current and voltage 0 when it opens). Beside the current
// and voltage boxes stand the chosen point's present values, the ones an OK replaces. On a
// page without a test of its own the caller offers the record's tests in a "Test:" list.

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lumo {

class UserInterface;

class dlgTestOverride : public QDialog {
  public:
    explicit dlgTestOverride(UserInterface& channel, QWidget* parent = nullptr);

    // Shows the "Test:" list with these entries, the given one selected.
    void offerTests(const std::vector<std::string>& names, int selected);
    // The test chosen in the list; -1 while no list is shown.
    int chosenTest() const;

    // The three boxes as typed.
    std::string pointText() const;
    std::string currentText() const;
    std::string voltageText() const;

    // The present current and voltage of point (from 1) of test (the caller's index; -1 for
    // the one the dialog was opened on, or the list's choice); nothing for a point the test
    // does not have. Set it before the dialog is shown; the texts follow the point box and
    // the list.
    struct PointValues {
        double amps = 0, volts = 0;
    };
    std::function<std::optional<PointValues>(int test, int point)> presentValues;
    void showPresentValues();

    // Asked at OK: a message for values that cannot be applied, which keeps the dialog open
    // with them; nothing closes it with OK.
    std::function<std::optional<std::string>(const dlgTestOverride&)> check;

    QLineEdit* pointBox() const { return point_; }
    QLineEdit* currentBox() const { return current_; }
    QLineEdit* voltageBox() const { return voltage_; }
    QComboBox* testList() const { return tests_; }
    QLabel* presentCurrent() const { return presentCurrent_; }
    QLabel* presentVoltage() const { return presentVoltage_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    UserInterface& channel_;
    void OnOK();

    QLabel* testLabel_;
    QComboBox* tests_;
    QLineEdit* point_;
    QLineEdit* current_;
    QLineEdit* voltage_;
    QLabel* presentCurrent_;
    QLabel* presentVoltage_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

} // namespace lumo
