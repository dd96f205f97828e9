#pragma once
// The Test Plan dialog: the header texts, the knee point marker and ten tap rows of a plan,
// bound one to one to a PlanForm. Save collects the form into the plan and writes the plan
// file the user names; Cancel writes nothing.

#include "execution/PlanForm.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace lumo {

class UserInterface;

class luTestPlan;

// The header boxes, in the order they stand: the left column, then the right one.
enum class PlanHeaderBox {
    Company,
    Station,
    Circuit,
    Mfr,
    Model,
    SerialNumber,
    Operator,
    Comments
};
inline constexpr int kPlanHeaderBoxes = 8;

// Why the SN and Operator boxes take nothing: the plan has no place for them.
inline constexpr const char* kPlanSerialNumberTip =
    "A test plan cannot carry the CT's serial number: the test record of each run holds it";
inline constexpr const char* kPlanOperatorTip =
    "A test plan cannot carry the operator: the test record of each run holds it";

// The dialog's title: "Test Plan", and the plan file's name after a dash once it has one.
std::string planDialogTitle(const std::string& planFile);

class dlgTestPlan : public QDialog {
  public:
    // The controls of one tap row, left to right.
    struct RowControls {
        QLineEdit* primary;
        QLineEdit* secondary;
        QCheckBox* ratio;
        QCheckBox* excitation;
        QComboBox* voltage;
        QLineEdit* note;
    };

    // Edits plan (owned by the caller, who keeps it alive while the dialog lives); the save
    // file dialog starts in planFolder. The plan changes only when Save has written it.
    dlgTestPlan(luTestPlan& plan, std::string planFolder, UserInterface& channel,
                QWidget* parent = nullptr);

    // Save: collects the form, asks for the file (with the overwrite question for an existing
    // one) and writes it. The dialog closes only once the file is written; a cancelled file
    // choice or a failed write leaves it open with the edits.
    void OnSave();

    // The file the plan came from, named in the title ("Test Plan – feeder4.plan"); a new plan
    // keeps the title "Test Plan". Save offers the file first when offerOnSave; otherwise Save
    // starts in the plan folder, as for a new plan.
    void setPlanFile(const std::string& file, bool offerOnSave = true);
    // Asks for the plan file to write, starting at a folder or at a file to offer; nothing
    // when cancelled. Tests answer it instead of a file dialog.
    std::function<std::optional<std::string>(const std::string& start)> chooseSaveFile;

    // The path the last successful Save wrote; empty before.
    const std::string& savedFile() const { return savedFile_; }
    // The form as the controls show it now.
    const PlanForm& form();

    QLineEdit* headerBox(PlanHeaderBox box) const { return header_[static_cast<std::size_t>(box)]; }
    QComboBox* kneeMarker() const { return knee_; }
    const RowControls& row(int r) const { return rows_[static_cast<std::size_t>(r)]; }
    QCheckBox* ratioColumn() const { return ratioColumn_; }
    QCheckBox* excitationColumn() const { return excitationColumn_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    UserInterface& channel_;
    // Form to controls and back; the controls hold nothing the form does not.
    void showForm();
    void readControls();
    // A row or column check box was clicked.
    void onRowChecked();
    void onColumnChecked(bool ratioColumn, bool checked);
    // Writes the collected plan to path (its image is rebuilt); false, after telling the user
    // why, on failure.
    bool writePlan(luTestPlan& collected, const std::string& path);

    luTestPlan& plan_;
    std::string planFolder_;
    std::string planFile_; // what Save offers first; empty: the plan folder
    std::string savedFile_;
    PlanForm form_;
    std::array<QLineEdit*, kPlanHeaderBoxes> header_{};
    QComboBox* knee_ = nullptr;
    std::array<RowControls, kPlanFormRows> rows_{};
    QCheckBox* ratioColumn_ = nullptr;
    QCheckBox* excitationColumn_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace lumo
