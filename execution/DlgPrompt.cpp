/*
 * Builds a one-field modal prompt and, through Ask, runs it and returns the typed text.
 */
#include "execution/DlgPrompt.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace lumo {

dlgPrompt::dlgPrompt(const std::string& caption, const std::string& label, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromStdString(caption));
    // The layout belongs to the dialog and gives it the widgets added below, so none needs a
    // delete.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromStdString(label)));
    edit_ = new QLineEdit;
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::string dlgPrompt::text() const {
    return edit_->text().toStdString();
}

std::optional<std::string> dlgPrompt::Ask(const std::string& caption, const std::string& label,
                                          QWidget* parent) {
    dlgPrompt dlg(caption, label, parent);
    // Cancel gives nullopt, while OK on an empty box gives an empty string, so callers can tell
    // the two apart.
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.text();
}

} // namespace lumo
