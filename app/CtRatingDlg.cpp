#include "app/CtRatingDlg.h"

#include "app/DialogRunner.h"

#include "app/COdoDoc.h"
#include "app/ui/DisplayText.h"
#include "core/CFormat.h"
#include "core/UserInterface.h"
#include "records/TapNames.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace lumo {
namespace {

std::string text(const QLineEdit* e) {
    return e->text().trimmed().toStdString();
}

} // namespace

CtRatingDlg::CtRatingDlg(const luTest& record, RatingLibrary& library, QWidget* parent)
    : QDialog(parent), record_(record), library_(library) {
    setWindowTitle("CT Rating");
    const std::optional<CtRating> kept = library_.find(record.manufacturer, record.serialnumber);

    const int n = std::clamp(record.numtests, 0, kMaxTests);
    for (int i = 0; i < n; ++i) {
        const std::string tap = tapName(record.tests[static_cast<std::size_t>(i)].nTapConnection);
        if (!tap.empty() && std::find(taps_.begin(), taps_.end(), tap) == taps_.end())
            taps_.push_back(tap);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        recordText("CT: " + record.manufacturer + ", serial number " + record.serialnumber), this));
    auto* form = new QFormLayout;
    class_ = new QLineEdit(this);
    class_->setPlaceholderText("C400, K400, T200, 0.3B0.5, 5P20 15VA, PX Ek=400 Ie=0.05");
    form->addRow("Class:", class_);
    fullTap_ = new QComboBox(this);
    fullTap_->addItem("");
    for (const std::string& tap : taps_)
        fullTap_->addItem(QString::fromStdString(tap));
    form->addRow("Full-winding tap:", fullTap_);
    for (const std::string& tap : taps_) {
        auto* e = new QLineEdit(this);
        e->setPlaceholderText("measured");
        rct_.push_back(e);
        form->addRow(QString::fromStdString("Rct " + tap + " (ohm):"), e);
    }
    rctTemp_ = new QLineEdit(this);
    rctTemp_->setPlaceholderText("not known: Rct used as measured");
    form->addRow(QString::fromUtf8("Winding temperature at the Rct test (\u00b0C):"), rctTemp_);
    conductor_ = new QComboBox(this);
    conductor_->addItem("Cu");
    conductor_->addItem("Al");
    form->addRow("Conductor:", conductor_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CtRatingDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CtRatingDlg::reject);
    layout->addWidget(buttons);

    if (kept) {
        class_->setText(QString::fromStdString(kept->ctClass.text));
        if (!kept->fullTap.empty()) {
            if (fullTap_->findText(QString::fromStdString(kept->fullTap)) < 0)
                fullTap_->addItem(QString::fromStdString(kept->fullTap));
            fullTap_->setCurrentText(QString::fromStdString(kept->fullTap));
        }
        for (std::size_t i = 0; i < taps_.size(); ++i)
            if (const auto it = kept->rctOhms.find(taps_[i]); it != kept->rctOhms.end())
                rct_[i]->setText(QString::fromStdString(cformat("%g", it->second)));
        if (kept->rctTempC)
            rctTemp_->setText(QString::fromStdString(cformat("%g", *kept->rctTempC)));
        conductor_->setCurrentText(conductorText(kept->conductor));
    }
}

bool CtRatingDlg::apply() {
    const std::string& mfr = record_.manufacturer;
    const std::string& serial = record_.serialnumber;
    const std::string ctClass = text(class_);
    if (ctClass.empty()) {
        // No class: the CT has no rating any more. The library is read again under its lock,
        // so a change another program made while the dialog was open is kept.
        if (!library_.find(mfr, serial)) return true;
        const bool done = library_.update(
            [&](RatingLibrary& lib) { return !lib.find(mfr, serial) || lib.clear(mfr, serial); });
        if (!done) {
            ui().ShowWarning(library_.error());
            library_.load();
        }
        return done;
    }
    std::vector<std::string> words{"class=" + ctClass,
                                   "fulltap=" + fullTap_->currentText().trimmed().toStdString()};
    for (std::size_t i = 0; i < taps_.size(); ++i)
        words.push_back("rct." + taps_[i] + "=" + text(rct_[i]));
    // The conductor first: the temperature's lowest value depends on it.
    words.push_back("conductor=" + conductor_->currentText().toStdString());
    words.push_back("rcttemp=" + text(rctTemp_));
    std::string problem;
    const bool done = library_.update([&](RatingLibrary& lib) {
        // Fields the dialog does not show (Isn, tolerances) keep the values the file holds now.
        CtRating rating = lib.find(mfr, serial).value_or(CtRating{});
        for (const std::string& word : words)
            if (problem = setRatingField(rating, word); !problem.empty()) return false;
        return lib.set(mfr, serial, rating);
    });
    if (!done) {
        ui().ShowWarning(problem.empty() ? library_.error() : problem);
        library_.load(); // back to what the file holds
    }
    return done;
}

void CtRatingDlg::accept() {
    if (apply()) QDialog::accept();
}

bool runCtRatingCommand(COdoDoc& doc, DialogRunner& dialogs, QWidget* parent) {
    if (!doc.recordsLoaded || doc.overlayCount() != 0) return false;
    const luTest& record = doc.records[0];
    RatingLibrary library;
    if (library.findFor(record).message == kNoSerialMessage) {
        ui().ShowMessage(std::string(kNoSerialMessage) + "\n\n" + kEnterSerialHint);
        return false;
    }
    if (!library.load()) {
        ui().ShowWarning(library.error());
        return false;
    }
    CtRatingDlg dlg(record, library, parent);
    if (!dialogs.run(dlg)) return false;
    doc.refreshAssessment();
    return true;
}

} // namespace lumo
