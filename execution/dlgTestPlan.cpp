#include "execution/dlgTestPlan.h"
#include "execution/FormWidgets.h"

#include "app/SharedRoutines.h"
#include "app/ui/DisplayText.h"
#include "core/CFormat.h"
#include "core/TextEncoding.h"
#include "core/UserInterface.h"
#include "records/luTestPlan.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace lumo {
namespace {

struct HeaderBox {
    const char* label;
    std::string PlanForm::*field;
};

// In PlanHeaderBox order: the left column, then the right one.
const std::array<HeaderBox, kPlanHeaderBoxes> kHeaderBoxes = {{
    {"Company:", &PlanForm::company},
    {"Station:", &PlanForm::station},
    {"Circuit:", &PlanForm::circuit},
    {"Mfr:", &PlanForm::manufacturer},
    {"Model:", &PlanForm::model},
    {"SN:", &PlanForm::serialnumber},
    {"Operator:", &PlanForm::operatorname},
    {"Comments:", &PlanForm::comment},
}};

// The device keeps 20 characters of each header text and of a note; the boxes take no more,
// so nothing typed is cut off unseen when the plan is written.
constexpr int kDeviceTextLength = 20;

bool isDeviceText(PlanHeaderBox box) {
    return box != PlanHeaderBox::SerialNumber && box != PlanHeaderBox::Operator;
}

// Why a plan file could not be written, in the system's words. writeFileAtomic returns on
// the call that failed, and its removal of the temporary file leaves errno as that call set it.
std::string writeFailureReason(const std::string& path, int err) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) err = EISDIR;
    if (err == 0) return "the file could not be written";
    return std::generic_category().message(err);
}

std::optional<std::string> askSaveFile(QWidget* parent, const std::string& start) {
    QFileDialog dialog(parent, QStringLiteral("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Test Plan (*.plan)"));
    dialog.setDefaultSuffix(QStringLiteral("plan"));
    // The Save step asks about an existing file itself, with Yes, No and Cancel.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    std::error_code ec;
    if (!start.empty() && !std::filesystem::is_directory(start, ec)) {
        const std::filesystem::path file(start);
        dialog.setDirectory(qs(file.parent_path().string()));
        dialog.selectFile(qs(file.filename().string()));
    } else {
        dialog.setDirectory(qs(start));
    }
    // The Qt file dialog leaves the process's current folder as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return ss(dialog.selectedFiles().front());
}

} // namespace

dlgTestPlan::dlgTestPlan(luTestPlan& plan, std::string planFolder, UserInterface& channel,
                         QWidget* parent)
    : QDialog(parent), channel_(channel), plan_(plan), planFolder_(std::move(planFolder)) {
    setWindowTitle(QStringLiteral("Test Plan"));
    chooseSaveFile = [this](const std::string& start) { return askSaveFile(this, start); };

    auto* layout = new QVBoxLayout(this);

    // Header: two columns of label and box.
    auto* head = new QGridLayout;
    for (int i = 0; i < kPlanHeaderBoxes; ++i) {
        const auto box = static_cast<PlanHeaderBox>(i);
        const HeaderBox& what = kHeaderBoxes[static_cast<std::size_t>(i)];
        auto* edit = new QLineEdit;
        // Serial number and operator are shown from the plan and saved back unchanged.
        if (isDeviceText(box)) {
            edit->setMaxLength(kDeviceTextLength);
        } else {
            edit->setEnabled(false);
            edit->setToolTip(QString::fromLatin1(
                box == PlanHeaderBox::SerialNumber ? kPlanSerialNumberTip : kPlanOperatorTip));
        }
        header_[static_cast<std::size_t>(i)] = edit;
        const int line = i % 4, column = i < 4 ? 0 : 2;
        head->addWidget(new QLabel(QString::fromLatin1(what.label)), line, column);
        head->addWidget(edit, line, column + 1);
    }
    head->setColumnStretch(1, 1);
    head->setColumnStretch(3, 1);
    layout->addLayout(head);

    auto* kneeRow = new QHBoxLayout;
    kneeRow->addWidget(new QLabel(QStringLiteral("Knee Point Marker:")));
    knee_ = new QComboBox;
    for (std::string_view entry : kKneeMarkerEntries)
        knee_->addItem(QString::fromLatin1(entry.data(), static_cast<qsizetype>(entry.size())));
    kneeRow->addWidget(knee_);
    kneeRow->addStretch(1);
    layout->addLayout(kneeRow);

    // The tap rows under their headings; the column check boxes stand above their columns.
    enum { kLabel, kPrimary, kSlash, kSecondary, kRatio, kExcitation, kVoltage, kNote };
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
    ratioColumn_ = new QCheckBox;
    excitationColumn_ = new QCheckBox;
    grid->addWidget(ratioColumn_, 1, kRatio, Qt::AlignHCenter);
    grid->addWidget(excitationColumn_, 1, kExcitation, Qt::AlignHCenter);
    connect(ratioColumn_, &QCheckBox::clicked, this,
            [this](bool on) { onColumnChecked(true, on); });
    connect(excitationColumn_, &QCheckBox::clicked, this,
            [this](bool on) { onColumnChecked(false, on); });

    for (int r = 0; r < kPlanFormRows; ++r) {
        RowControls& c = rows_[static_cast<std::size_t>(r)];
        c.primary = new QLineEdit;
        c.secondary = new QLineEdit;
        c.ratio = new QCheckBox;
        c.excitation = new QCheckBox;
        c.voltage = new QComboBox;
        c.note = new QLineEdit;
        c.note->setMaxLength(kDeviceTextLength);
        // Wide enough to show a whole note (20 characters) without scrolling.
        c.note->setMinimumWidth(c.note->fontMetrics().averageCharWidth() * (kDeviceTextLength + 4));
        const int line = r + 2;
        grid->addWidget(new QLabel(qs(planRowLabel(r))), line, kLabel);
        grid->addWidget(c.primary, line, kPrimary);
        grid->addWidget(new QLabel(QStringLiteral("/")), line, kSlash);
        grid->addWidget(c.secondary, line, kSecondary);
        grid->addWidget(c.ratio, line, kRatio, Qt::AlignHCenter);
        grid->addWidget(c.excitation, line, kExcitation, Qt::AlignHCenter);
        grid->addWidget(c.voltage, line, kVoltage);
        grid->addWidget(c.note, line, kNote);
        connect(c.ratio, &QCheckBox::clicked, this, [this] { onRowChecked(); });
        connect(c.excitation, &QCheckBox::clicked, this, [this] { onRowChecked(); });
    }
    grid->setColumnStretch(kNote, 1);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    save_ = new QPushButton(QStringLiteral("Save"));
    save_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, [this] { OnSave(); });

    // Tab goes down the header boxes as they stand (the left column, then the right one; the
    // disabled SN and Operator boxes are passed over), then along each tap row and down, so a
    // plan can be typed without the mouse.
    std::vector<QWidget*> order(header_.begin(), header_.end());
    order.push_back(knee_);
    order.push_back(ratioColumn_);
    order.push_back(excitationColumn_);
    for (const RowControls& c : rows_)
        order.insert(order.end(),
                     {c.primary, c.secondary, c.ratio, c.excitation, c.voltage, c.note});
    order.push_back(cancel_);
    order.push_back(save_);
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    // Opening: the form takes the plan and applies the row rule; the controls show it.
    form_.load(plan_);
    showForm();
    header_[0]->setFocus();
}

const PlanForm& dlgTestPlan::form() {
    readControls();
    return form_;
}

void dlgTestPlan::setPlanFile(const std::string& file, bool offerOnSave) {
    planFile_ = offerOnSave ? file : std::string();
    setWindowTitle(QString::fromStdString(planDialogTitle(file)));
}

std::string planDialogTitle(const std::string& planFile) {
    if (planFile.empty()) return "Test Plan";
    return "Test Plan \u2013 " + std::filesystem::path(planFile).filename().string();
}

void dlgTestPlan::showForm() {
    for (int i = 0; i < kPlanHeaderBoxes; ++i)
        header_[static_cast<std::size_t>(i)]->setText(
            qs(form_.*kHeaderBoxes[static_cast<std::size_t>(i)].field));
    // A knee type outside the list selects nothing; readControls then keeps the plan's own.
    knee_->setCurrentIndex(
        form_.kneeMarker >= 0 && form_.kneeMarker < knee_->count() ? form_.kneeMarker : -1);
    ratioColumn_->setChecked(form_.ratioColumn);
    excitationColumn_->setChecked(form_.excitationColumn);
    for (int r = 0; r < kPlanFormRows; ++r) {
        const PlanFormRow& f = form_.rows[static_cast<std::size_t>(r)];
        const RowControls& c = rows_[static_cast<std::size_t>(r)];
        c.primary->setText(qs(f.primary));
        c.secondary->setText(qs(f.secondary));
        c.primary->setEnabled(f.nameplateEnabled);
        c.secondary->setEnabled(f.nameplateEnabled);
        c.ratio->setChecked(f.ratio);
        c.excitation->setChecked(f.excitation);
        showChoices(c.voltage, f.voltage);
        c.note->setText(qs(f.note));
        c.note->setCursorPosition(0); // a note shows from its beginning
    }
}

void dlgTestPlan::readControls() {
    for (int i = 0; i < kPlanHeaderBoxes; ++i)
        form_.*kHeaderBoxes[static_cast<std::size_t>(i)].field =
            ss(header_[static_cast<std::size_t>(i)]->text());
    if (knee_->currentIndex() >= 0) form_.kneeMarker = knee_->currentIndex();
    form_.ratioColumn = ratioColumn_->isChecked();
    form_.excitationColumn = excitationColumn_->isChecked();
    for (int r = 0; r < kPlanFormRows; ++r) {
        PlanFormRow& f = form_.rows[static_cast<std::size_t>(r)];
        const RowControls& c = rows_[static_cast<std::size_t>(r)];
        f.primary = ss(c.primary->text());
        f.secondary = ss(c.secondary->text());
        f.ratio = c.ratio->isChecked();
        f.excitation = c.excitation->isChecked();
        f.voltage.selected = c.voltage->currentIndex();
        f.note = ss(c.note->text());
    }
}

void dlgTestPlan::onRowChecked() {
    readControls();
    form_.applyRowRule();
    showForm();
}

void dlgTestPlan::onColumnChecked(bool ratioColumn, bool checked) {
    readControls();
    if (ratioColumn)
        form_.setRatioColumn(checked);
    else
        form_.setExcitationColumn(checked);
    showForm();
}

void dlgTestPlan::OnSave() {
    readControls();
    // A typo in a nameplate box, or a typed character the plan's code page cannot hold, is
    // refused with the dialog open, never saved as something else.
    auto refused = form_.checkNumbers();
    if (!refused) refused = form_.unstorableText();
    if (refused) {
        channel_.ShowMessage(*refused);
        return;
    }
    // The caller's plan takes the edits only once they are on disk.
    luTestPlan collected = plan_;
    form_.collect(collected);

    const std::string start = planFile_.empty() ? planFolder_ : planFile_;
    std::string target;
    for (;;) {
        const auto chosen = chooseSaveFile(start);
        if (!chosen) return;
        target = *chosen;
        if (!FileExists(target)) break;
        const Answer a = channel_.AskYesNoCancel("LUMO", "Do you want to overwrite file");
        if (a == Answer::Cancel) return;
        if (a == Answer::Yes) break;
    }
    if (!writePlan(collected, target)) return;
    plan_ = collected;
    savedFile_ = target;
    accept();
}

bool dlgTestPlan::writePlan(luTestPlan& collected, const std::string& path) {
    errno = 0;
    if (collected.save(path)) return true;
    const std::string reason = writeFailureReason(path, errno);
    // The edits stay in the dialog; the previous file, if any, is untouched (atomic write).
    channel_.ShowMessage(
        cformat("Unable to save test plan %s: %s", fileNameToUtf8(path).c_str(), reason.c_str()));
    return false;
}

} // namespace lumo
