/*
 * Shows two prefilled text boxes and closes with OK only when both texts pass the code page check.
 * The check and the caller both read the boxes through texts(), so what was checked is what the
 * caller receives.
 */
#include "execution/dlgRunHeader.h"
#include "execution/FormWidgets.h"

#include "core/UserInterface.h"
#include "execution/FormText.h"
#include "records/TestResult.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumo {

dlgRunHeader::dlgRunHeader(const RunHeaderTexts& proposed, UserInterface& channel, QWidget* parent)
    : QDialog(parent), channel_(channel) {
    setWindowTitle(QStringLiteral("Run Test"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The length limit set below also cuts a proposed text that is longer.
    serial_ = new QLineEdit(qs(proposed.serialnumber));
    operator_ = new QLineEdit(qs(proposed.operatorname));
    // The record's header keeps 20 characters of each.
    for (QLineEdit* box : {serial_, operator_})
        box->setMaxLength(static_cast<int>(kDeviceTextChars));
    form->addRow(QStringLiteral("CT Serial Number:"), serial_);
    form->addRow(QStringLiteral("Operator:"), operator_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The record keeps the device's code page: a character it cannot hold keeps the
        // dialog open.
        const RunHeaderTexts typed = texts();
        auto refused = unstorableText("CT Serial Number", typed.serialnumber);
        // The operator is checked only once the serial number has passed, so one press of OK shows
        // at most one message.
        if (!refused) refused = unstorableText("Operator", typed.operatorname);
        if (refused) {
            channel_.ShowMessage(*refused);
            return;
        }
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // With the serial number focused and selected, typing replaces the proposed text at once.
    serial_->setFocus();
    serial_->selectAll();
}

// Spaces at both ends are dropped and inner ones kept: " A 12 " gives "A 12", and a box of spaces
// gives an empty string.
RunHeaderTexts dlgRunHeader::texts() const {
    return {ss(serial_->text().trimmed()), ss(operator_->text().trimmed())};
}

} // namespace lumo
