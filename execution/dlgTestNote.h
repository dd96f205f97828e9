#pragma once
// The Test Note dialog: the record's note pad in a multi-line box. The caller sets the text,
// runs the dialog and reads the text back after OK.

#include <QDialog>

#include <string>

class QPlainTextEdit;
class QPushButton;

namespace lumo {

class dlgTestNote : public QDialog {
  public:
    explicit dlgTestNote(QWidget* parent = nullptr);

    // The note as the record keeps it: lines end in CR LF.
    void setText(const std::string& text);
    std::string text() const;

    QPlainTextEdit* editor() const { return edit_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    QPlainTextEdit* edit_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

} // namespace lumo
