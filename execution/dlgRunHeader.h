#pragma once
// Asked before a run from the PC starts: the serial number of the CT under test and the
// operator, which a plan does not carry and the run's record needs (a CT's rating is found by
// its serial number). The boxes start with the last run's texts, so Enter keeps them. The texts
// are UTF-8; OK refuses, with a message, a character the record's code page cannot hold.

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;

namespace lumo {

class UserInterface;

struct RunHeaderTexts {
    std::string serialnumber;
    std::string operatorname;
};

class dlgRunHeader : public QDialog {
  public:
    dlgRunHeader(const RunHeaderTexts& proposed, UserInterface& channel, QWidget* parent = nullptr);

    // The boxes' texts.
    RunHeaderTexts texts() const;

    QLineEdit* serialBox() const { return serial_; }
    QLineEdit* operatorBox() const { return operator_; }
    QPushButton* okButton() const { return ok_; }

  private:
    UserInterface& channel_;
    QLineEdit* serial_;
    QLineEdit* operator_;
    QPushButton* ok_;
};

} // namespace lumo
