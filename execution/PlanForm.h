#pragma once
// The Test Plan form without a window: the header texts, the knee marker and ten rows, one per
// tap connection, each with its nameplate ratio, ratio and excitation check boxes, excitation
// voltage list and note. The state is plain data that a dialog binds to its widgets one to
// one; loading a plan into the rows and collecting them back live here, so the dialog and the
// command line write plans by the same rules. The form's texts are what a person types, UTF-8;
// the plan keeps them in the record's code page (FormText.h).

#include "execution/FormLists.h"
#include "records/luTestPlan.h"

#include <array>
#include <optional>
#include <string>

namespace lumo {

inline constexpr int kPlanFormRows = 10;

// Tap code (1..10, not the plan's code minus 1) of each form row, top to bottom. The rows
// run from the full winding down, the order in which the taps sit on the transformer.
inline constexpr std::array<int, kPlanFormRows> kPlanRowTapCodes = {4, 3, 2, 1, 7, 6, 5, 9, 8, 10};

// The row's label: its tap name and a colon, "X1-X5:".
std::string planRowLabel(int row);

struct PlanFormRow {
    std::string primary;   // nameplate primary box
    std::string secondary; // nameplate secondary box
    bool ratio = false;    // "Ratio Test" check box
    bool excitation = false;
    ChoiceList voltage; // "Excitation Voltage" list
    std::string note;   // "Test Note" box
    // The plan row last loaded into this form row. It carries what the form does not show
    // (burden settings, current limit, test bits other than ratio and excitation) back into
    // the plan at collect; a row that was never loaded holds zeros there.
    PlanTest store;
    // Set by the row rule: the nameplate boxes are enabled only on an active row. The voltage
    // list and the note are always enabled.
    bool nameplateEnabled = false;

    // A row takes part in the plan when either test box is checked.
    bool active() const { return ratio || excitation; }
};

class PlanForm {
  public:
    // A form as it opens on a new plan: every voltage list on "200", every secondary "5",
    // nothing checked, the row rule applied.
    PlanForm();

    // Opening on a plan: resets the form, then fills the header, the knee marker and, for each
    // plan row that asks for a ratio, winding resistance or excitation test, the form row of
    // its tap (the first row when no row has that tap; a later plan row with the same tap
    // overwrites an earlier one). A voltage missing from a row's list is added and selected.
    // Applies the row rule.
    void load(const luTestPlan& plan);

    // The row rule, after any check box changed: an excitation test brings its ratio test,
    // and the nameplate boxes are enabled on active rows only.
    void applyRowRule();

    // The column check boxes: set every row's ratio (excitation) box to the state, then apply
    // the row rule. Clearing the excitation column leaves the ratio boxes as they are.
    void setRatioColumn(bool checked);
    void setExcitationColumn(bool checked);

    // The nameplate boxes of the active rows, before a save: a message naming the first row
    // (by its tap) and box whose text is not a number the plan can hold, or nothing. An empty
    // box reads as 0.
    std::optional<std::string> checkNumbers() const;

    // The message refusing the first header text or active row's note that holds a character
    // the code page cannot hold, naming its field ("Company", "Test note X1-X5"); nothing when
    // every text can be stored. Save asks before it writes.
    std::optional<std::string> unstorableText() const;

    // Writes the form into the plan: knee type, the eight header texts, and the active rows
    // from the top as plan rows 0, 1, ... (nTests counts them). Numbers are read from the
    // boxes as decimal numbers; text that is not a number reads as 0, as does a voltage list
    // with nothing selected. Rows from nTests up are left as they were.
    void collect(luTestPlan& plan) const;

    // "Knee Point Marker" index: knee type - 1.
    int kneeMarker = 0;
    std::string station, model, manufacturer, comment, company, circuit;
    // Shown disabled: the plan's values go back unchanged.
    std::string serialnumber, operatorname;
    std::array<PlanFormRow, kPlanFormRows> rows;
    // The check boxes above the two test columns.
    bool ratioColumn = false;
    bool excitationColumn = false;
};

} // namespace lumo
