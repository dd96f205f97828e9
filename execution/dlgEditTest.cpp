#include "execution/dlgEditTest.h"
#include "execution/FormWidgets.h"

#include "app/CSortListCtrl.h"
#include "app/DialogRunner.h"
#include "app/ScreenFit.h"
#include "app/ui/DisplayText.h"
#include "core/UserInterface.h"
#include "device/ZedDevice.h"
#include "execution/dlgTestNote.h"
#include "records/TapNames.h"
#include "records/luTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace lumo {
namespace {

// Ties a header box to the form text it edits. The constructor, showForm and readControls walk the
// same table by index, so the entry at index i must describe header_[i]; moving an entry without
// its enum value would make headerBox() return the wrong box.
struct HeaderBox {
    const char* label;
    // Member pointer, applied as form_.*field, so that one loop can both show and read the eight
    // texts.
    std::string EditForm::*field;
    // Passed to headerTextLimit, which gives the box its maximum length; true for the Comments box
    // alone.
    bool comment;
};

// In EditHeaderBox order: the left column, then the right one.
const std::array<HeaderBox, kEditHeaderBoxes> kHeaderBoxes = {{
    {"Company:", &EditForm::company, false},
    {"Station:", &EditForm::station, false},
    {"Circuit:", &EditForm::circuit, false},
    {"Mfr:", &EditForm::manufacturer, false},
    {"Model:", &EditForm::model, false},
    {"SN:", &EditForm::serialnumber, false},
    {"Operator:", &EditForm::operatorname, false},
    {"Comments:", &EditForm::comment, true},
}};

// Names the list in the profile; its column widths are not kept.
constexpr int kTapOrderListId = 1040;

} // namespace

dlgEditTest::dlgEditTest(luTest& record, ZedDevice* zed, DialogRunner& dialogs,
                         UserInterface& channel, QWidget* parent)
    : QDialog(parent), channel_(channel), record_(record), dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Edit Test"));

    // Everything above the buttons scrolls when the screen is too small for it (1024x600).
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* head = new QGridLayout;
    for (int i = 0; i < kEditHeaderBoxes; ++i) {
        const HeaderBox& what = kHeaderBoxes[static_cast<std::size_t>(i)];
        auto* edit = new QLineEdit;
        // A save keeps only what the record's field holds (20 characters in the device
        // block), so the box takes no more than that: nothing typed is lost after a save.
        edit->setMaxLength(static_cast<int>(headerTextLimit(record_, what.comment)));
        header_[static_cast<std::size_t>(i)] = edit;
        const int line = i % 4, column = i < 4 ? 0 : 2;
        head->addWidget(new QLabel(QString::fromLatin1(what.label)), line, column);
        head->addWidget(edit, line, column + 1);
    }
    head->setColumnStretch(1, 1);
    head->setColumnStretch(3, 1);
    layout->addLayout(head);

    auto* lists = new QHBoxLayout;
    lists->addWidget(new QLabel(QStringLiteral("Knee Point Marker:")));
    knee_ = new QComboBox;
    for (std::string_view entry : kKneeMarkerEntries)
        knee_->addItem(qs(entry));
    lists->addWidget(knee_);
    lists->addSpacing(20);
    lists->addWidget(new QLabel(QStringLiteral("Frequency:")));
    frequency_ = new QComboBox;
    for (std::string_view entry : kFrequencyEntries)
        frequency_->addItem(qs(entry));
    lists->addWidget(frequency_);
    lists->addStretch(1);
    layout->addLayout(lists);

    auto* middle = new QHBoxLayout;
    enum { kTap, kPrimary, kSlash, kSecondary, kRatio, kExcitation, kVoltage, kNote, kRepeat };
    auto* grid = new QGridLayout;
    auto heading = [&](const std::string& text, int column, int span = 1) {
        auto* label = new QLabel(displayText(text));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        grid->addWidget(label, 0, column, 1, span);
    };
    heading("Nameplate Ratio", kPrimary, 3);
    heading("Ratio\rTest", kRatio);
    heading("Excitation\rTest", kExcitation);
    heading("Excitation\rVoltage", kVoltage);
    heading("Test Note", kNote);
    heading("Repeat Test", kRepeat);
    for (int r = 0; r < kEditFormRows; ++r) {
        RowControls& c = rows_[static_cast<std::size_t>(r)];
        c.tap = new QLabel;
        c.tapChoice = new QComboBox;
        c.tapChoice->addItem(QString());
        for (int code = 1; code <= kTapCount; ++code)
            c.tapChoice->addItem(qs(tapName(code)));
        c.tapChoice->hide();
        c.primary = new QLineEdit;
        c.slash = new QLabel(QStringLiteral("/"));
        c.secondary = new QLineEdit;
        c.ratio = new QCheckBox;
        c.excitation = new QCheckBox;
        c.voltage = new QComboBox;
        c.note = new QLineEdit;
        c.note->setMaxLength(static_cast<int>(kNoteChars));
        // Wide enough for a device's whole note (20 characters) on a small screen too, where
        // the dialog opens no wider than it must.
        c.note->setMinimumWidth(c.note->fontMetrics().averageCharWidth() * (20 + 4));
        c.repeat = new QCheckBox;
        const int line = r + 1;
        grid->addWidget(c.tap, line, kTap);
        grid->addWidget(c.tapChoice, line, kTap);
        grid->addWidget(c.primary, line, kPrimary);
        grid->addWidget(c.slash, line, kSlash);
        grid->addWidget(c.secondary, line, kSecondary);
        grid->addWidget(c.ratio, line, kRatio, Qt::AlignHCenter);
        grid->addWidget(c.excitation, line, kExcitation, Qt::AlignHCenter);
        grid->addWidget(c.voltage, line, kVoltage);
        grid->addWidget(c.note, line, kNote);
        grid->addWidget(c.repeat, line, kRepeat, Qt::AlignHCenter);
        for (QCheckBox* box : {c.ratio, c.excitation, c.repeat})
            connect(box, &QCheckBox::clicked, this, [this] { onRowChecked(); });
        // A test that gets a tap can be repeated.
        connect(c.tapChoice, &QComboBox::activated, this, [this] { onRowChecked(); });
    }
    grid->setColumnStretch(kNote, 1);
    // The rows stay together under their headings, however tall the tap order list beside
    // them makes the dialog; a record of few tests leaves the room below them.
    grid->setRowStretch(kEditFormRows + 1, 1);
    middle->addLayout(grid, 1);

    // The tap order list with its up-down control and the hint below.
    auto* tapSide = new QVBoxLayout;
    auto* tapRow = new QHBoxLayout;
    tapList_ = new CSortListCtrl(kTapOrderListId);
    tapList_->SetHeadings("Order,50;Tap,100");
    tapList_->setSelectionMode(QAbstractItemView::SingleSelection);
    tapList_->setSelectionBehavior(QAbstractItemView::SelectItems);
    // The list's order is the report's order: a click on a heading does not sort it.
    tapList_->header()->setSectionsClickable(false);
    tapRow->addWidget(tapList_);
    auto* arrows = new QVBoxLayout;
    tapUp_ = new QToolButton;
    tapUp_->setArrowType(Qt::UpArrow);
    tapDown_ = new QToolButton;
    tapDown_->setArrowType(Qt::DownArrow);
    arrows->addStretch(1);
    arrows->addWidget(tapUp_);
    arrows->addWidget(tapDown_);
    arrows->addStretch(1);
    tapRow->addLayout(arrows);
    tapSide->addLayout(tapRow);
    auto* hint = new QLabel(qs(kTapOrderHint));
    hint->setWordWrap(true);
    tapSide->addWidget(hint);
    middle->addLayout(tapSide);
    layout->addLayout(middle);
    connect(tapUp_, &QToolButton::clicked, this, [this] { OnTapStep(-1); });
    connect(tapDown_, &QToolButton::clicked, this, [this] { OnTapStep(1); });

    auto* buttons = new QHBoxLayout;
    notepad_ = new QPushButton(QStringLiteral("Notepad"));
    repeatTests_ = new QPushButton(QStringLiteral("Repeat Tests"));
    ok_ = new QPushButton(QStringLiteral("OK"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(notepad_);
    buttons->addWidget(repeatTests_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* scroll = new QScrollArea;
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(scroll, 1);
    outer->addLayout(buttons);
    body_ = body;
    connect(notepad_, &QPushButton::clicked, this, [this] { OnNotepad(); });
    connect(repeatTests_, &QPushButton::clicked, this, [this] { OnRepeatTests(); });
    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // Opening: whether a device answers decides whether tests can be repeated. No message
    // shows when none does, so a record is edited without the device.
    bool answered = false;
    if (zed && zed->Attention(false)) {
        answered = true;
        modelType_ = zed->GetModelType();
        zed->refreshModel();
    }
    form_.load(record_, answered);
    showForm();
    showTapOrder();
    header_[0]->setFocus();
    fitToScreen(screenRoom(parent));
}

void dlgEditTest::fitToScreen(const QRect& room) {
    // The whole form when the screen has room for it; else it scrolls above the buttons.
    const QSize form = body_->sizeHint();
    const int margins = 2 * style()->pixelMetric(QStyle::PM_LayoutLeftMargin) + 4;
    fitDialogToRoom(*this,
                    QSize(form.width() + margins + style()->pixelMetric(QStyle::PM_ScrollBarExtent),
                          form.height() + ok_->sizeHint().height() + 2 * margins),
                    room);
}

// Reads the controls first, so the caller sees text typed since the last handler ran. The
// reference is to form_ itself and changes with later edits.
const EditForm& dlgEditTest::form() {
    readControls();
    return form_;
}

// Overwrites the header, list and row controls from form_. Anything typed but not yet read would
// be lost, so a caller reads the controls first, except at opening, when nothing has been typed.
void dlgEditTest::showForm() {
    for (int i = 0; i < kEditHeaderBoxes; ++i)
        header_[static_cast<std::size_t>(i)]->setText(
            qs(form_.*kHeaderBoxes[static_cast<std::size_t>(i)].field));
    // An index outside the list becomes -1, which leaves the box with no selection; readControls
    // skips a negative index, so the form's value survives the round trip.
    knee_->setCurrentIndex(
        form_.kneeMarker >= 0 && form_.kneeMarker < knee_->count() ? form_.kneeMarker : -1);
    frequency_->setCurrentIndex(form_.frequencyIndex);
    for (int r = 0; r < kEditFormRows; ++r) {
        const EditFormRow& f = form_.rows[static_cast<std::size_t>(r)];
        const RowControls& c = rows_[static_cast<std::size_t>(r)];
        c.tap->setText(qs(f.tapLabel));
        {
            const QSignalBlocker quiet(c.tapChoice);
            // A code outside 1..kTapCount shows the blank entry at index 0.
            c.tapChoice->setCurrentIndex(f.tap >= 1 && f.tap <= kTapCount ? f.tap : 0);
        }
        c.primary->setText(qs(f.primary));
        c.secondary->setText(qs(f.secondary));
        c.ratio->setChecked(f.ratio);
        c.excitation->setChecked(f.excitation);
        showChoices(c.voltage, f.voltage);
        c.note->setText(qs(f.note));
        c.repeat->setChecked(f.repeat);
        // Enabled apart from the test boxes below, which follow their own flag. Disabling does not
        // clear a box, and readControls still reads its state.
        c.repeat->setEnabled(f.repeatEnabled);
        for (QWidget* w : {static_cast<QWidget*>(c.ratio), static_cast<QWidget*>(c.excitation),
                           static_cast<QWidget*>(c.voltage)})
            w->setEnabled(f.testBoxesEnabled);
        // Sets the whole row first, the tap label included; the two calls after this loop then
        // decide between label and tap box, so they must stay behind it.
        for (QWidget* w : {static_cast<QWidget*>(c.tap), static_cast<QWidget*>(c.primary),
                           static_cast<QWidget*>(c.slash), static_cast<QWidget*>(c.secondary),
                           static_cast<QWidget*>(c.ratio), static_cast<QWidget*>(c.excitation),
                           static_cast<QWidget*>(c.voltage), static_cast<QWidget*>(c.note),
                           static_cast<QWidget*>(c.repeat)})
            w->setVisible(f.visible);
        c.tap->setVisible(f.visible && !f.tapEditable);
        c.tapChoice->setVisible(f.visible && f.tapEditable);
    }
    repeatTests_->setEnabled(form_.repeatTestsEnabled);
}

// Rebuilds the list from form_.tapOrder. Clearing the items drops the selection, so it is restored
// from form_.selectedTap, a zero-based row; -1 means none. The Order column shows that row plus
// one.
void dlgEditTest::showTapOrder() {
    tapList_->DeleteAllItems();
    for (int i = 0; i < kTapOrderRows; ++i)
        tapList_->AddItem({std::to_string(i + 1), form_.tapOrder[static_cast<std::size_t>(i)]});
    if (form_.selectedTap >= 0) {
        QTreeWidgetItem* item = tapList_->topLevelItem(form_.selectedTap);
        tapList_->setCurrentItem(item, 1);
        item->setSelected(true);
    }
    tapList_->setEnabled(form_.tapOrderEnabled);
    tapUp_->setEnabled(form_.tapOrderEnabled);
    tapDown_->setEnabled(form_.tapOrderEnabled);
}

// The counterpart of showForm. The tap order is not read back, because moves are made in form_
// itself; only the selected row is taken from the list.
void dlgEditTest::readControls() {
    for (int i = 0; i < kEditHeaderBoxes; ++i)
        form_.*kHeaderBoxes[static_cast<std::size_t>(i)].field =
            ss(header_[static_cast<std::size_t>(i)]->text());
    // A knee type outside the list selects nothing; the form then keeps the record's own.
    if (knee_->currentIndex() >= 0) form_.kneeMarker = knee_->currentIndex();
    if (frequency_->currentIndex() >= 0) form_.frequencyIndex = frequency_->currentIndex();
    for (int r = 0; r < kEditFormRows; ++r) {
        EditFormRow& f = form_.rows[static_cast<std::size_t>(r)];
        const RowControls& c = rows_[static_cast<std::size_t>(r)];
        // A box with no current entry gives -1, which is stored as 0, no tap. Rows with a fixed
        // label keep the tap code they were loaded with.
        if (f.tapEditable) f.tap = std::max(c.tapChoice->currentIndex(), 0);
        f.primary = ss(c.primary->text());
        f.secondary = ss(c.secondary->text());
        f.ratio = c.ratio->isChecked();
        f.excitation = c.excitation->isChecked();
        f.voltage.selected = c.voltage->currentIndex();
        f.note = ss(c.note->text());
        f.repeat = c.repeat->isChecked();
    }
    const std::vector<int> selected = tapList_->selectedRows();
    form_.selectedTap = selected.empty() ? -1 : selected.front();
}

// One click can change what other controls show or allow, so the whole form is read, put through
// the rule and shown again.
void dlgEditTest::onRowChecked() {
    readControls();
    form_.applyRepeatRule();
    showForm();
}

void dlgEditTest::OnTapStep(int step) {
    readControls();
    // When the form reports no move, the list is left alone. After a move it is rebuilt with the
    // selection at the form's selectedTap, so repeated clicks can carry on with the same form
    // state.
    if (form_.moveSelectedTap(step)) showTapOrder();
}

void dlgEditTest::OnNotepad() {
    dlgTestNote dlg(channel_, this);
    dlg.setRecord(record_);
    dlg.setText(record_.testnote);
    if (dialogs_.run(dlg)) record_.testnote = dlg.text();
}

// A typo in a number box, or a typed character the record's code page cannot hold, is
// refused with the dialog open before anything is written, never saved as something else.
bool dlgEditTest::refusesTypedText() {
    auto refused = form_.checkNumbers();
    if (!refused) refused = form_.unstorableText();
    if (refused) channel_.ShowMessage(*refused);
    return refused.has_value();
}

// The checks come before collect, so a refusal leaves the record untouched and the dialog open.
void dlgEditTest::OnOK() {
    readControls();
    if (refusesTypedText()) return;
    form_.collect(record_);
    accept();
}

void dlgEditTest::OnRepeatTests() {
    readControls();
    if (refusesTypedText()) return;
    const auto request = form_.repeatRequest(record_);
    if (!request) {
        channel_.ShowMessage(std::string(kNoTestsSelectedMessage));
        return;
    }
    if (!runRepeat) return;
    // The run's record is thrown away after its entries are copied; a cancelled run leaves
    // the record and this dialog as they were.
    std::array<std::uint8_t, kDeviceBlockSize> runBlock{};
    const int completed = runRepeat(*request, runBlock);
    if (completed <= 0) return;
    // Rows the run did not reach have no entry in its block: their tests keep their data.
    RepeatRequest done = *request;
    if (static_cast<std::size_t>(completed) < done.items.size())
        done.items.resize(static_cast<std::size_t>(completed));
    if (!form_.replaceRepeatedTests(record_, done, runBlock)) return;
    accept();
}

} // namespace lumo
