#include "execution/dlgTestNote.h"

#include "app/ui/DisplayText.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumo {

dlgTestNote::dlgTestNote(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Test Note"));
    auto* layout = new QVBoxLayout(this);
    edit_ = new QPlainTextEdit;
    layout->addWidget(edit_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_ = new QPushButton(QStringLiteral("OK"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    edit_->setFocus();
}

void dlgTestNote::setText(const std::string& text) {
    edit_->setPlainText(displayText(text));
}

std::string dlgTestNote::text() const {
    // The report breaks a note's lines at CR; the record keeps CR LF line ends.
    std::string out;
    for (const char c : edit_->toPlainText().toStdString()) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

} // namespace lumo
