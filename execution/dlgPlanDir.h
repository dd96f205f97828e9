#pragma once
// The Test Plan Directory dialog: the device's plan directory as a list, several rows
// selectable, and a file prefix. In slot selection mode it offers the slots 1 to 128 and OK
// gives the slot chosen; in retrieval mode it lists the stored plans and OK fetches the chosen
// ones through the transfer dialog into plan files.

#include "app/StatusText.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace lumo {

class DialogRunner;
class ZedDevice;

inline constexpr int kPlanSlots = 128;

class dlgPlanDir : public QDialog {
  public:
    // Lists the plan directory the device object has just read. The transfer dialog is shown
    // by `dialogs`.
    dlgPlanDir(ZedDevice& zed, bool slotSelection, DialogRunner& dialogs,
               QWidget* parent = nullptr);

    // Slot selection mode: the slot chosen at OK, 1 to 128 (0 before).
    int chosenSlot() const { return slot_; }
    // Retrieval mode: plans saved by the transfers run from this dialog, and the folder of
    // the last.
    int savedCount() const { return savedCount_; }
    const std::string& savedFolder() const { return savedFolder_; }
    // Items the transfers tried (the folder was chosen), and those that failed.
    int wantedCount() const { return wantedCount_; }
    const std::vector<TransferFailure>& failures() const { return failures_; }
    bool slotSelection() const { return slotSelection_; }

    // OK: the chosen slot, or the retrieval of the chosen plans.
    void OnOK();
    // Selects every row.
    void OnSelectAll();

    // Retrieval mode: where the folder browser for the plans starts (the plan folder).
    std::string planFolder;

    QTreeWidget* list() const { return list_; }
    QLineEdit* prefixEdit() const { return prefix_; }
    QPushButton* selectAllButton() const { return selectAll_; }
    QLabel* prefixLabel() const { return prefixLabel_; }
    // "Choose the slot to send the plan to", shown in slot selection mode only.
    QLabel* slotHint() const { return hint_; }

  private:
    ZedDevice& zed_;
    bool slotSelection_;
    DialogRunner& dialogs_;
    int slot_ = 0;
    int savedCount_ = 0;
    int wantedCount_ = 0;
    std::vector<TransferFailure> failures_;
    std::string savedFolder_;
    QTreeWidget* list_;
    QPushButton* selectAll_;
    QLabel* prefixLabel_;
    QLineEdit* prefix_;
    QLabel* hint_;
};

} // namespace lumo
