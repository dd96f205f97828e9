/*
 * Builds a small form for one data point and hands its typed values to the caller as trimmed text,
 * leaving number checks to the caller's callbacks. Edits to the point box or the list run
 * showPresentValues, which looks up the stored values through presentValues. OK goes through OnOK,
 * where check may refuse to close the dialog.
 */
#include "execution/dlgTestOverride.h"

#include "core/CFormat.h"
#include "core/UserInterface.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumo {

// The channel is held by reference, so it must outlive the dialog.
dlgTestOverride::dlgTestOverride(UserInterface& channel, QWidget* parent)
    : QDialog(parent), channel_(channel) {
    setWindowTitle(QStringLiteral("Override Test Data"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    testLabel_ = new QLabel(QStringLiteral("Test:"));
    tests_ = new QComboBox;
    // Points are numbered from 1; the record reads a 0 as 1, so the dialog starts there.
    point_ = new QLineEdit(QStringLiteral("1"));
    current_ = new QLineEdit(QStringLiteral("0"));
    voltage_ = new QLineEdit(QStringLiteral("0"));
    presentCurrent_ = new QLabel;
    presentVoltage_ = new QLabel;
    auto withPresent = [](QLineEdit* box, QLabel* present) {
        auto* row = new QHBoxLayout;
        row->addWidget(box, 1);
        row->addWidget(present);
        return row;
    };
    form->addRow(testLabel_, tests_);
    form->addRow(QStringLiteral("Data Point:"), point_);
    form->addRow(QStringLiteral("Current:"), withPresent(current_, presentCurrent_));
    form->addRow(QStringLiteral("Voltage:"), withPresent(voltage_, presentVoltage_));
    layout->addLayout(form);
    // Hidden explicitly, so showing the dialog does not bring the row up; chosenTest reads this
    // state.
    testLabel_->hide();
    tests_->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_ = new QPushButton(QStringLiteral("OK"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(point_, &QLineEdit::textChanged, this, [this] { showPresentValues(); });
    connect(tests_, &QComboBox::currentIndexChanged, this, [this] { showPresentValues(); });
    point_->setFocus();
}

void dlgTestOverride::offerTests(const std::vector<std::string>& names, int selected) {
    tests_->clear();
    for (const std::string& name : names)
        tests_->addItem(QString::fromStdString(name));
    tests_->setCurrentIndex(selected);
    testLabel_->show();
    tests_->show();
}

int dlgTestOverride::chosenTest() const {
    // isHidden reports only an explicit hide, so the choice can be read before the dialog is on
    // screen, when isVisible would still be false. A shown list with nothing selected gives -1
    // too.
    return tests_->isHidden() ? -1 : tests_->currentIndex();
}

std::string dlgTestOverride::pointText() const {
    return point_->text().trimmed().toStdString();
}

std::string dlgTestOverride::currentText() const {
    return current_->text().trimmed().toStdString();
}

std::string dlgTestOverride::voltageText() const {
    return voltage_->text().trimmed().toStdString();
}

void dlgTestOverride::showPresentValues() {
    // Cleared first, so each early return below leaves blanks instead of another point's values.
    presentCurrent_->clear();
    presentVoltage_->clear();
    if (!presentValues) return;
    bool ok = false;
    // Text such as "1.5" or an empty box fails here; " 2 " gives 2. The range is left to
    // presentValues, so 0 is passed on.
    const int point = point_->text().trimmed().toInt(&ok);
    if (!ok) return;
    if (const auto now = presentValues(chosenTest(), point)) {
        presentCurrent_->setText(QString::fromStdString(cformat("now %.4f A", now->amps)));
        presentVoltage_->setText(QString::fromStdString(cformat("now %.2f V", now->volts)));
    }
}

// Without a check, OK accepts at once. A refusal returns before accept, so the typed text stays
// for correction.
void dlgTestOverride::OnOK() {
    if (check) {
        if (const auto message = check(*this)) {
            channel_.ShowMessage(*message);
            return;
        }
    }
    accept();
}

} // namespace lumo
