#pragma once
// The Test Note dialog: the record's note pad in a multi-line box, under the name of the
// record it belongs to. The caller sets the record and the text, runs the dialog and reads the
// text back after OK. OK refuses, with a message, a character the record's code page cannot
// hold.

#include <QDialog>

#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace lumo {

class UserInterface;

class luTest;

// Which test record a note belongs to, in UTF-8: the name of the file it was read from, then
// company, station, circuit and the date of the test, as far as the record has them
// ("feeder4.tst-lumo: NORTH GRID UTILITY, SUB 4, FEEDER 4, 05/05/24 12:28:52").
std::string testNoteSubject(const luTest& record);

class dlgTestNote : public QDialog {
  public:
    explicit dlgTestNote(UserInterface& channel, QWidget* parent = nullptr);

    // Names the record the note belongs to, in the title and above the note.
    void setRecord(const luTest& record);

    // The note as the record keeps it: code-page bytes, lines end in CR LF.
    void setText(const std::string& text);
    std::string text() const;

    QPlainTextEdit* editor() const { return edit_; }
    QLabel* subjectLabel() const { return subject_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    UserInterface& channel_;
    std::string typed() const; // UTF-8, CR LF line ends

    QLabel* subject_;
    QPlainTextEdit* edit_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

} // namespace lumo
