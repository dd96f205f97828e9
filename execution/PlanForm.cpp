/*
 * Moves a test plan into editable form rows and back. Loading finds each plan row's form row by
 * tap and keeps a full copy of the plan row there; collecting starts from that copy and overlays
 * what the form shows, so hidden settings survive an edit. Both directions depend on the same tap
 * table and on one-based codes in the form against zero-based ones in the plan. Before collecting,
 * a caller runs the number and text checks, because collecting itself reports nothing.
 */
#include "execution/PlanForm.h"

#include "execution/EditModel.h"

#include "core/CFormat.h"
#include "execution/FormText.h"
#include "records/ByteIO.h"
#include "records/TapNames.h"
#include "records/TestResult.h"

#include <algorithm>

namespace lumo {
namespace {

// The two test bits the form shows; every other bit of a loaded row is kept as it was.
constexpr int kShownTestBits = kTestRatio | kTestExcitation;

// What a row that was never loaded gives the plan for the values the form does not show.
PlanTest blankStore() {
    // Tap, nameplate, voltage and note need no value here: collect overwrites them for every row
    // it writes.
    PlanTest t;
    t.uTestType = 0;
    t.fCurrentRange = 0;
    t.bDoBurdenTest = 0;
    t.fBurdenVA = t.fCosPhi = t.fSecCurrent = 0;
    return t;
}

// Searches the row table backwards: code 1 gives row 3, code 4 gives row 0. An unknown code also
// gives row 0.
int formRowOfTap(int tapCode) {
    for (int r = 0; r < kPlanFormRows; ++r)
        if (kPlanRowTapCodes[static_cast<std::size_t>(r)] == tapCode) return r;
    return 0;
}

} // namespace

std::string planRowLabel(int row) {
    if (row < 0 || row >= kPlanFormRows) return {};
    return tapName(kPlanRowTapCodes[static_cast<std::size_t>(row)]) + ":";
}

PlanForm::PlanForm() {
    for (PlanFormRow& row : rows) {
        row.voltage = defaultVoltageList();
        row.secondary = std::string(kDefaultSecondaryText);
        row.store = blankStore();
    }
    applyRowRule();
}

// The whole form is replaced first, so rows, hidden settings and column boxes from an earlier plan
// cannot leak into this one.
void PlanForm::load(const luTestPlan& plan) {
    *this = PlanForm();
    kneeMarker = plan.nKneeType - 1;
    station = formText(plan.station);
    model = formText(plan.model);
    manufacturer = formText(plan.manufacturer);
    comment = formText(plan.comment);
    company = formText(plan.company);
    circuit = formText(plan.circuit);
    serialnumber = formText(plan.serialnumber);
    operatorname = formText(plan.operatorname);

    // The clamp keeps the loop inside the plan's row array even when the stored count is negative
    // or too large.
    const int count = std::clamp(plan.nTests, 0, kMaxPlanTests);
    for (int i = 0; i < count; ++i) {
        const PlanTest& t = plan.rows[static_cast<std::size_t>(i)];
        if ((t.uTestType & (kTestRatio | kTestWindingRes | kTestExcitation)) == 0) continue;
        // The plan's code is one lower than the table's: a stored 3 becomes 4 and lands in row 0.
        PlanFormRow& row = rows[static_cast<std::size_t>(formRowOfTap(t.nTapConnection + 1))];
        row.store = t;
        row.ratio = (t.uTestType & kTestRatio) != 0;
        row.excitation = (t.uTestType & kTestExcitation) != 0;
        row.primary = cformat("%d", truncToInt(t.nNamePlateNum));
        row.secondary = cformat("%.1lf", t.fNamePlateDen);
        // The voltage is cut to whole volts so that its text can match a list entry: 200.0 becomes
        // "200".
        row.voltage.selectOrAdd(cformat("%d", truncToInt(t.fVoltageRange)));
        row.note = formText(t.szTestNote);
    }
    applyRowRule();
}

void PlanForm::applyRowRule() {
    for (PlanFormRow& row : rows) {
        // An excitation test always comes with a ratio test.
        if (row.excitation) row.ratio = true;
        row.nameplateEnabled = row.active();
    }
}

// Clearing the column does not clear every row: the row rule checks ratio again wherever
// excitation is still on.
void PlanForm::setRatioColumn(bool checked) {
    ratioColumn = checked;
    for (PlanFormRow& row : rows)
        row.ratio = checked;
    applyRowRule();
}

void PlanForm::setExcitationColumn(bool checked) {
    excitationColumn = checked;
    for (PlanFormRow& row : rows)
        row.excitation = checked;
    applyRowRule();
}

// Inactive rows are skipped because collect never writes them, so unfinished text there does not
// block a save.
std::optional<std::string> PlanForm::checkNumbers() const {
    for (int r = 0; r < kPlanFormRows; ++r) {
        const PlanFormRow& row = rows[static_cast<std::size_t>(r)];
        if (!row.active()) continue;
        if (auto problem = nameplateProblem(row.primary, row.secondary))
            return tapName(kPlanRowTapCodes[static_cast<std::size_t>(r)]) + ": nameplate " +
                   *problem;
    }
    return std::nullopt;
}

std::optional<std::string> PlanForm::unstorableText() const {
    // Serial number and operator are left out because the user cannot edit them in the form.
    const std::pair<const char*, const std::string*> header[] = {
        {"Company", &company},  {"Station", &station}, {"Circuit", &circuit},
        {"Mfr", &manufacturer}, {"Model", &model},     {"Comments", &comment},
    };
    // The lumo:: qualifier is needed: inside this method the plain name would find the member, not
    // the free function.
    for (const auto& [field, text] : header)
        if (auto refused = lumo::unstorableText(field, *text)) return refused;
    for (int r = 0; r < kPlanFormRows; ++r) {
        const PlanFormRow& row = rows[static_cast<std::size_t>(r)];
        if (!row.active()) continue;
        const std::string tap = tapName(kPlanRowTapCodes[static_cast<std::size_t>(r)]);
        if (auto refused = lumo::unstorableText("Test note " + tap, row.note)) return refused;
    }
    return std::nullopt;
}

void PlanForm::collect(luTestPlan& plan) const {
    plan.nKneeType = kneeMarker + 1;
    plan.station = storedText(station, plan.station);
    plan.model = storedText(model, plan.model);
    plan.manufacturer = storedText(manufacturer, plan.manufacturer);
    plan.comment = storedText(comment, plan.comment);
    plan.company = storedText(company, plan.company);
    plan.circuit = storedText(circuit, plan.circuit);
    plan.serialnumber = storedText(serialnumber, plan.serialnumber);
    plan.operatorname = storedText(operatorname, plan.operatorname);

    int n = 0;
    for (int r = 0; r < kPlanFormRows; ++r) {
        const PlanFormRow& row = rows[static_cast<std::size_t>(r)];
        if (!row.active()) continue;
        // Starting from the loaded row carries the burden settings through; the assignments below
        // replace only what the form governs.
        PlanTest t = row.store;
        t.nTapConnection = kPlanRowTapCodes[static_cast<std::size_t>(r)] - 1;
        // Winding resistance, burden and insulation bits are not on the form; dropping them
        // would also drop the burden settings, which the plan image carries only with the
        // winding resistance and excitation bits.
        t.uTestType = (row.store.uTestType & ~kShownTestBits) | (row.ratio ? kTestRatio : 0) |
                      (row.excitation ? kTestExcitation : 0);
        t.nNamePlateNum = parseLeadingDouble(row.primary);
        t.fNamePlateDen = parseLeadingDouble(row.secondary);
        t.fVoltageRange = parseLeadingDouble(row.voltage.selectedText());
        // The current limit is not on the form either: a loaded row keeps its own, a new row
        // leaves it to the device (0).
        t.fCurrentRange = row.store.fCurrentRange;
        t.szTestNote = storedText(row.note, row.store.szTestNote);
        // Active rows are packed without gaps: if only form rows 0 and 3 are active, they become
        // plan rows 0 and 1, with stored taps 3 and 0.
        plan.rows[static_cast<std::size_t>(n++)] = t;
    }
    plan.nTests = n;
}

} // namespace lumo
