/*
 * Lets the user view and change the rating of the CT on screen and sends the result to the record
 * library. runCtRatingCommand asks the library for the kept rating, opens the dialog in the
 * callback and hands over the new rating; the dialog itself makes no library calls. Its fields
 * become "key=value" words that setRatingField applies to a copy of the kept rating. The CT on
 * screen may change between request and answer, so both callbacks compare it with the manufacturer
 * and serial number captured at the start.
 */
#include "app/CtRatingDlg.h"

#include "app/DialogRunner.h"

#include "app/AppLibrary.h"
#include "app/COdoDoc.h"
#include "app/settings/RatingLibrary.h"
#include "app/ui/DisplayText.h"
#include "core/CFormat.h"
#include "core/TextEncoding.h"
#include "core/UserInterface.h"
#include "library/RecordLibrary.h"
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

// Trimmed UTF-8, so a field holding only spaces counts as empty; apply() relies on that for the
// class.
std::string text(const QLineEdit* e) {
    return e->text().trimmed().toStdString();
}

} // namespace

CtRatingDlg::CtRatingDlg(const luTest& record, const std::optional<KeptRating>& keptRating,
                         QWidget* parent)
    : QDialog(parent), record_(record), kept_(keptRating) {
    setWindowTitle("CT Rating");
    // Without a value the library keeps no rating, and the fields below stay as built.
    const std::optional<CtRating> kept =
        kept_ ? std::optional<CtRating>(kept_->rating) : std::nullopt;

    // The count comes from the record and bounds the index below: -1 gives no taps, and a count
    // above kMaxTests is cut to it.
    const int n = std::clamp(record.numtests, 0, kMaxTests);
    for (int i = 0; i < n; ++i) {
        const std::string tap = tapName(record.tests[static_cast<std::size_t>(i)].nTapConnection);
        // Each tap is listed once, in the order of its first test: tests on taps A, B, A give A,
        // B. Tests whose tap has no name are left out.
        if (!tap.empty() && std::find(taps_.begin(), taps_.end(), tap) == taps_.end())
            taps_.push_back(tap);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        recordText("CT: " + record.manufacturer + ", serial number " + record.serialnumber), this));
    change_ = new QLabel(
        QString::fromStdString(kept_ ? "Rating " + ratingChangeText(*kept_) + " (record library)"
                                     : std::string("The record library keeps no rating for this CT "
                                                   "yet.")),
        this);
    layout->addWidget(change_);
    auto* form = new QFormLayout;
    class_ = new QLineEdit(this);
    class_->setPlaceholderText(
        "C400, K400, 0.3B0.5, 5P20 15VA, PX Ek=400 Ie=0.05, TPY Kssc=20 Tp=100ms Ts=500ms C-O "
        "t'=50ms Rb=5");
    form->addRow("Class:", class_);
    fullTap_ = new QComboBox(this);
    // The empty first entry means no full-winding tap is chosen; apply() then sends "fulltap="
    // with nothing after it.
    fullTap_->addItem("");
    for (const std::string& tap : taps_)
        fullTap_->addItem(QString::fromStdString(tap));
    form->addRow("Full-winding tap:", fullTap_);
    // rct_[i] belongs to taps_[i]. The filling below and apply() pair them by index, so both lists
    // must keep the same order and length.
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
    interval_ = new QLineEdit(this);
    interval_->setPlaceholderText("the library's default (6y: six years, 18m: 18 months)");
    form->addRow("Test interval:", interval_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK runs accept() below, which can refuse and leave the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &CtRatingDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CtRatingDlg::reject);
    layout->addWidget(buttons);

    if (kept) {
        class_->setText(QString::fromStdString(kept->ctClass.text));
        if (!kept->fullTap.empty()) {
            // The kept tap may be one that this record has no test on. A combo box that is not
            // editable selects only entries it has, so without adding the tap the box would stay
            // empty and OK would send an empty full tap.
            if (fullTap_->findText(QString::fromStdString(kept->fullTap)) < 0)
                fullTap_->addItem(QString::fromStdString(kept->fullTap));
            fullTap_->setCurrentText(QString::fromStdString(kept->fullTap));
        }
        // A kept resistance of a tap without a test here gets no field; apply() sends no word for
        // it and starts from the kept rating.
        for (std::size_t i = 0; i < taps_.size(); ++i)
            if (const auto it = kept->rctOhms.find(taps_[i]); it != kept->rctOhms.end())
                rct_[i]->setText(QString::fromStdString(cformat("%g", it->second)));
        if (kept->rctTempC)
            rctTemp_->setText(QString::fromStdString(cformat("%g", *kept->rctTempC)));
        conductor_->setCurrentText(conductorText(kept->conductor));
        if (kept->testInterval)
            interval_->setText(QString::fromStdString(testIntervalText(*kept->testInterval)));
    }
}

// Gives true when the dialog may close. rating_ is written only then; after a refused entry it is
// as it was before.
bool CtRatingDlg::apply() {
    const std::string ctClass = text(class_);
    if (ctClass.empty()) {
        // No class: the CT has no rating any more.
        rating_.reset();
        return true;
    }
    // Class C400 gives "class=C400". Empty fields are sent too, as in "interval=", so that
    // clearing a field reaches setRatingField and does not silently leave the kept value.
    std::vector<std::string> words{"class=" + ctClass,
                                   "fulltap=" + fullTap_->currentText().trimmed().toStdString()};
    for (std::size_t i = 0; i < taps_.size(); ++i)
        words.push_back("rct." + taps_[i] + "=" + text(rct_[i]));
    // The conductor first: the temperature's lowest value depends on it.
    words.push_back("conductor=" + conductor_->currentText().toStdString());
    words.push_back("rcttemp=" + text(rctTemp_));
    words.push_back("interval=" + text(interval_));
    // Fields the dialog does not show (Isn, tolerances) keep the values the library gave.
    CtRating rating = kept_ ? kept_->rating : CtRating{};
    // Stops at the first word refused. The words before it have changed only the local copy, which
    // is dropped.
    for (const std::string& word : words)
        if (const std::string problem = setRatingField(rating, word); !problem.empty()) {
            ui().ShowWarning(problem);
            return false;
        }
    // Looks at the rating as a whole, so it must come after every word is applied.
    if (const std::string problem = ratingProblem(rating); !problem.empty()) {
        ui().ShowWarning(problem);
        return false;
    }
    rating_ = rating;
    return true;
}

// The base class closes the dialog, so it is called only once apply() succeeds; otherwise the
// typed text stays for correction.
void CtRatingDlg::accept() {
    if (apply()) QDialog::accept();
}

namespace {

// The record shown is still the single record of that CT.
bool showsCt(const COdoDoc& doc, const std::string& manufacturer, const std::string& serial) {
    // recordsLoaded is tested before records[0] is read. The names are trimmed and converted just
    // as runCtRatingCommand does it; comparing the raw text could miss the same CT.
    return doc.recordsLoaded && doc.overlayCount() == 0 &&
           codePageToUtf8(trimmedText(doc.records[0].manufacturer)) == manufacturer &&
           codePageToUtf8(trimmedText(doc.records[0].serialnumber)) == serial;
}

} // namespace

// The callbacks hold doc, library, dialogs and busy by reference, so these must outlive the
// library's answer; status is copied.
void runCtRatingCommand(COdoDoc& doc, AppLibrary& library, DialogRunner& dialogs, QWidget* parent,
                        std::function<void(const std::string&)> status, bool& busy) {
    if (busy || !doc.recordsLoaded || doc.overlayCount() != 0) return;
    const luTest& record = doc.records[0];
    const std::string manufacturer = codePageToUtf8(trimmedText(record.manufacturer));
    const std::string serial = codePageToUtf8(trimmedText(record.serialnumber));
    // Only the serial number is required; an empty manufacturer goes on to the library as it is.
    if (serial.empty()) {
        ui().ShowMessage(std::string(kNoSerialMessage) + "\n\n" + kEnterSerialHint);
        return;
    }
    status("Reading the CT rating from the record library...");
    // Set before the request: if the answer came within the call, setting it afterwards would
    // leave it true and block every later command.
    busy = true;
    library.askRating(
        manufacturer, serial,
        [&doc, &library, &dialogs, &busy, parent, status, manufacturer,
         serial](std::optional<std::optional<KeptRating>> kept, const std::string& error) {
            // Free again once the dialog closed, or when none opens.
            struct Release {
                bool& busy;
                // Runs on every way out of the callback, the early returns included.
                ~Release() { busy = false; }
            } release{busy};
            status({});
            if (!showsCt(doc, manufacturer, serial)) return; // another CT by now
            // The outer optional is empty when the read failed, the inner one when the library
            // keeps no rating for this CT. Only the first ends here; the second opens the dialog
            // without a kept rating.
            if (!kept) {
                const std::string why = "The CT rating cannot be read from the record library: " +
                                        (error.empty() ? std::string("it did not answer") : error);
                status(why);
                ui().ShowWarning(why);
                return;
            }
            CtRatingDlg dlg(doc.records[0], *kept, parent);
            if (!dialogs.run(dlg) || !dlg.changes()) return;
            status("Keeping the CT rating in the record library...");
            // The callback captures nothing of dlg, a local that is gone once the outer callback
            // returns.
            library.changeRating(
                manufacturer, serial, dlg.rating(),
                [&doc, status, manufacturer, serial](bool done, const std::string& error) {
                    if (!done) {
                        const std::string why =
                            "The CT rating was not kept in the record library: " +
                            (error.empty() ? std::string("it did not answer") : error);
                        status(why);
                        ui().ShowWarning(why);
                    } else {
                        status({});
                    }
                    // The assessment follows what the library keeps now, either way.
                    if (showsCt(doc, manufacturer, serial)) doc.refreshAssessment();
                });
        });
}

} // namespace lumo
