#pragma once
// A small modal prompt: a caption, a one-line label, one edit box, OK and Cancel.

#include <QDialog>

#include <optional>
#include <string>

class QLineEdit;

namespace lumo {

class dlgPrompt : public QDialog {
  public:
    dlgPrompt(const std::string& caption, const std::string& label, QWidget* parent = nullptr);
    std::string text() const;
    QLineEdit* edit() const { return edit_; }

    // Shows the prompt modally; the entered text, or nothing when cancelled.
    static std::optional<std::string> Ask(const std::string& caption, const std::string& label,
                                          QWidget* parent = nullptr);

  private:
    QLineEdit* edit_;
};

} // namespace lumo
