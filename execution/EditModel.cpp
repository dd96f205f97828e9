/*
 * Carries a record's editable data into a form and back, and prepares and merges runs that repeat
 * some of its tests. load fills the form, and commit later runs collect to write the record's
 * fields and commitEditedRecord to carry them into what a save keeps. The two checks report the
 * first problem they find and change nothing; collect refuses nothing itself. For a repeat,
 * repeatRequest turns the ticked rows into a plan and a list of test indexes, and
 * replaceRepeatedTests uses that list to put the results back.
 */
#include "execution/EditModel.h"

#include "core/CFormat.h"
#include "execution/FormText.h"
#include "records/ByteIO.h"
#include "records/TapNames.h"

#include <algorithm>
#include <cstring>

namespace lumo {
namespace {

// The knee code of the record sits in the first test entry of the device block.
constexpr std::size_t kKneeCodeAt = kTestEntryBase + 146;

// The index counts from 0 and is not checked here, so callers must keep it within the block's
// entries.
std::size_t entryOffset(int i) {
    return kTestEntryBase + kTestEntrySize * static_cast<std::size_t>(i);
}

// Used when a repeated test takes over an entry, so that the old measurement's knee values are not
// carried into the commit that follows.
void clearKnees(TestResult& t) {
    t.fKneeVtg10 = t.fKneeCur10 = 0;
    t.fKneeVtg30 = t.fKneeCur30 = 0;
    t.fKneeVtg45 = t.fKneeCur45 = 0;
}

} // namespace

// Only legacy text has a separate limit for the comment; in a device record all header texts share
// one.
std::size_t headerTextLimit(const luTest& record, bool comment) {
    if (record.isLegacyText) return comment ? kCommentChars : kHeaderChars;
    return kDeviceTextChars;
}

// Fills every row even when the text has fewer entries: the last piece is repeated. With "3,1" the
// first row gets 3, the second 1, and each later row 1 again. Pieces beyond the last row are
// dropped, and an empty text gives empty rows.
std::array<std::string, kTapOrderRows> splitTapOrder(std::string_view text) {
    std::array<std::string, kTapOrderRows> out;
    std::string_view rest = text;
    bool exhausted = false;
    std::string last;
    for (std::string& entry : out) {
        if (!exhausted) {
            const std::size_t comma = rest.find(',');
            if (comma == std::string_view::npos) {
                last = std::string(rest);
                exhausted = true;
            } else {
                last = std::string(rest.substr(0, comma));
                rest.remove_prefix(comma + 1);
            }
        }
        entry = last;
    }
    return out;
}

// Rows that no test uses get the defaults too, so load has to fill in only the rows it shows.
EditForm::EditForm() {
    for (EditFormRow& row : rows) {
        row.voltage = defaultVoltageList();
        row.secondary = std::string(kDefaultSecondaryText);
    }
}

// Starts from a fresh form, so rows, repeat ticks and a tap selection left from an earlier record
// cannot survive.
void EditForm::load(const luTest& record, bool answered) {
    *this = EditForm();
    deviceAnswered = answered;
    company = formText(record.company);
    station = formText(record.station);
    circuit = formText(record.circuit);
    manufacturer = formText(record.manufacturer);
    model = formText(record.model);
    serialnumber = formText(record.serialnumber);
    operatorname = formText(record.operatorname);
    comment = formText(record.comment);
    // The form counts knee methods from 0 and the record from 1: kneetype 2 becomes marker 1, and
    // collect adds the 1 again.
    kneeMarker = record.kneetype - 1;
    // Any nonzero frequency code means 50 Hz.
    frequencyIndex = record.frequency != 0 ? 1 : 0;

    const int count = std::clamp(record.numtests, 0, kEditFormRows);
    for (int k = 0; k < count; ++k) {
        const TestResult& t = record.tests[static_cast<std::size_t>(k)];
        EditFormRow& row = rows[static_cast<std::size_t>(k)];
        row.visible = true;
        row.tapLabel = tapName(t.nTapConnection);
        // A tap number outside 1 to kTapCount becomes 0, meaning no tap, which also keeps the row
        // from being repeated.
        row.tap = t.nTapConnection >= 1 && t.nTapConnection <= kTapCount ? t.nTapConnection : 0;
        // Without a plan the block carries no tap, so the engineer names it; a legacy text
        // record writes its own lines, which have no place for one.
        row.tapEditable = !record.hasPlan && !record.isLegacyText;
        row.primary = cformat("%d", t.nNamePlateNum);
        row.secondary = cformat("%.1lf", t.fNamePlateDen);
        row.note = formText(t.szTestNote);
        row.ratio = (t.uTestType & kTestRatio) != 0;
        row.excitation = (t.uTestType & kTestExcitation) != 0;
        row.voltage.selectOrAdd(
            cformat("%d", truncToInt(record.plan.rows[static_cast<std::size_t>(k)].fVoltageRange)));
    }
    hasDeviceBlock = !record.isLegacyText;
    headerLimit = headerTextLimit(record, false);
    commentLimit = headerTextLimit(record, true);

    tapOrder = splitTapOrder(record.taporder);
    tapOrderEnabled = !record.isLegacyText;
    // Must come last, as it reads the visible flags, the taps and hasDeviceBlock set above.
    applyRepeatRule();
}

// load shows rows from the first one without gaps, which is why collect and repeatRequest can use
// this count as an index limit.
int EditForm::rowCount() const {
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [](const EditFormRow& r) { return r.visible; }));
}

// Works everything out again from the present state, so it has to run after a change to a tap, a
// repeat tick or deviceAnswered. A row that can no longer be repeated loses its tick, and does not
// get it back when it becomes repeatable again.
void EditForm::applyRepeatRule() {
    repeatTestsEnabled = false;
    for (EditFormRow& row : rows) {
        // A repeated test goes to the device as a plan row with its tap, and comes back as a
        // device block entry: a test without a tap, or a record from legacy text (which has
        // no block), cannot be repeated.
        row.repeatEnabled =
            row.visible && deviceAnswered && hasDeviceBlock && row.tap >= 1 && row.tap <= kTapCount;
        if (!row.repeatEnabled) row.repeat = false;
        row.testBoxesEnabled = row.visible && row.repeatEnabled && row.repeat;
        if (row.testBoxesEnabled) repeatTestsEnabled = true;
    }
}

// Returns false and leaves the order as it was when nothing is selected or the target lies outside
// the table. The selection follows the moved tap.
bool EditForm::moveSelectedTap(int step) {
    if (selectedTap < 0 || selectedTap >= kTapOrderRows) return false;
    const int to = selectedTap + step;
    if (to < 0 || to >= kTapOrderRows) return false;
    std::string tap = std::move(tapOrder[static_cast<std::size_t>(selectedTap)]);
    // The entries between the two places shift by one to close the gap. Moving D up by 2 in
    // A,B,C,D gives A,D,B,C; the shift runs from the back so that B does not overwrite C before C
    // has moved.
    if (to < selectedTap)
        std::move_backward(tapOrder.begin() + to, tapOrder.begin() + selectedTap,
                           tapOrder.begin() + selectedTap + 1);
    else
        std::move(tapOrder.begin() + selectedTap + 1, tapOrder.begin() + to + 1,
                  tapOrder.begin() + selectedTap);
    tapOrder[static_cast<std::size_t>(to)] = std::move(tap);
    selectedTap = to;
    return true;
}

// collect parses the nameplate texts without checking them, so this has to be asked first if a bad
// number is to be refused. Hidden rows are skipped.
std::optional<std::string> EditForm::checkNumbers() const {
    for (int k = 0; k < kEditFormRows; ++k) {
        const EditFormRow& row = rows[static_cast<std::size_t>(k)];
        if (!row.visible) continue;
        if (auto problem = nameplateProblem(row.primary, row.secondary)) {
            std::string name = cformat("Test %d", k + 1);
            if (row.tap >= 1 && row.tap <= kTapCount) name += " (" + tapName(row.tap) + ")";
            return name + ": nameplate " + *problem;
        }
    }
    return std::nullopt;
}

std::optional<std::string> EditForm::unstorableText() const {
    const std::pair<const char*, const std::string*> header[] = {
        {"Company", &company},       {"Station", &station},  {"Circuit", &circuit},
        {"Mfr", &manufacturer},      {"Model", &model},      {"SN", &serialnumber},
        {"Operator", &operatorname}, {"Comments", &comment},
    };
    // The lumo:: prefix is needed because this method has the same name and hides the free
    // function.
    for (const auto& [field, text] : header)
        if (auto refused = lumo::unstorableText(field, *text)) return refused;
    for (int k = 0; k < kEditFormRows; ++k) {
        const EditFormRow& row = rows[static_cast<std::size_t>(k)];
        if (!row.visible) continue;
        if (auto refused = lumo::unstorableText(cformat("Test note %d", k + 1), row.note))
            return refused;
    }
    return std::nullopt;
}

void EditForm::collect(luTest& record) const {
    // The limits count the record's bytes, one a character.
    const auto stored = [](const std::string& typed, const std::string& kept, std::size_t max) {
        // Converted first and cut second, so the limit applies to the text as the record holds it.
        return limitText(storedText(typed, kept), max);
    };
    record.company = stored(company, record.company, headerLimit);
    record.station = stored(station, record.station, headerLimit);
    record.circuit = stored(circuit, record.circuit, headerLimit);
    record.manufacturer = stored(manufacturer, record.manufacturer, headerLimit);
    record.model = stored(model, record.model, headerLimit);
    record.serialnumber = stored(serialnumber, record.serialnumber, headerLimit);
    record.operatorname = stored(operatorname, record.operatorname, headerLimit);
    record.comment = stored(comment, record.comment, commentLimit);

    // Bounded by both the record's tests and the visible rows; tests beyond the form's rows keep
    // their values.
    const int count = std::min(std::clamp(record.numtests, 0, kMaxTests), rowCount());
    for (int k = 0; k < count; ++k) {
        const EditFormRow& row = rows[static_cast<std::size_t>(k)];
        TestResult& t = record.tests[static_cast<std::size_t>(k)];
        PlanTest& p = record.plan.rows[static_cast<std::size_t>(k)];
        t.szTestNote = stored(row.note, t.szTestNote, kNoteChars);
        p.szTestNote = t.szTestNote;
        // The test keeps a whole number of primary amps; the plan row keeps what was typed.
        t.nNamePlateNum = parseLeadingInt(row.primary);
        p.nNamePlateNum = parseLeadingDouble(row.primary);
        t.fNamePlateDen = p.fNamePlateDen = parseLeadingDouble(row.secondary);
        t.fVoltageRange = p.fVoltageRange = parseLeadingDouble(row.voltage.selectedText());
        // Only a tap the engineer could name is written back; otherwise the record's own tap
        // number stays, even one the form showed as 0.
        if (row.tapEditable) {
            record.namedTaps[static_cast<std::size_t>(k)] = row.tap;
            t.nTapConnection = row.tap;
        }
    }

    record.setKneeType(kneeMarker + 1);
    record.frequency = frequencyIndex;
    // The reverse of splitTapOrder: all rows are joined with commas, with none after the last.
    std::string order;
    for (int i = 0; i < kTapOrderRows; ++i) {
        if (i) order += ',';
        order += tapOrder[static_cast<std::size_t>(i)];
    }
    record.taporder = std::move(order);
}

// The order matters: commitEditedRecord works from the record's fields, so collect must have
// filled them.
void EditForm::commit(luTest& record) const {
    collect(record);
    commitEditedRecord(record);
}

// Plan rows are packed while items remembers where each came from: with tests 0 and 2 ticked, plan
// rows 0 and 1 are filled and items is {0, 2}. Gives nothing when no row qualifies.
std::optional<RepeatRequest> EditForm::repeatRequest(const luTest& record) const {
    if (record.numtests <= 0) return std::nullopt;
    RepeatRequest req;
    req.plan.nKneeType = kneeMarker + 1;
    const int count = std::min(std::clamp(record.numtests, 0, kMaxTests), rowCount());
    int n = 0;
    for (int k = 0; k < count; ++k) {
        const EditFormRow& row = rows[static_cast<std::size_t>(k)];
        // A ticked row with neither ratio nor excitation chosen has nothing to run and is left
        // out.
        if (!row.repeat || !row.repeatEnabled || !(row.ratio || row.excitation)) continue;
        const TestResult& t = record.tests[static_cast<std::size_t>(k)];
        PlanTest p;
        // Plan rows count taps from 0, the form from 1, so tap 1 is sent as 0.
        p.nTapConnection = row.tap - 1;
        p.uTestType = (row.ratio ? kTestRatio : 0) | (row.excitation ? kTestExcitation : 0);
        p.nNamePlateNum = parseLeadingDouble(row.primary);
        p.fNamePlateDen = parseLeadingDouble(row.secondary);
        p.fVoltageRange = parseLeadingDouble(row.voltage.selectedText());
        p.fCurrentRange = 0;
        p.szTestNote = storedText(row.note, t.szTestNote);
        p.bDoBurdenTest = t.bDoBurdenTest;
        p.fBurdenVA = t.fBurdenVA;
        p.fCosPhi = t.fCosPhi;
        p.fSecCurrent = t.fSecCurrent;
        req.plan.rows[static_cast<std::size_t>(n++)] = p;
        req.items.push_back(k);
    }
    if (n == 0) return std::nullopt;
    req.plan.nTests = n;
    // Encoded last, once the rows, the count and the knee type are in place.
    req.plan.encode(req.plan.image);
    return req;
}

// Every listed item is replaced, so runBlock must hold a finished entry for each, in the order of
// the list.
bool EditForm::replaceRepeatedTests(
    luTest& record, const RepeatRequest& request,
    const std::array<std::uint8_t, kDeviceBlockSize>& runBlock) const {
    // All indexes are checked before anything is written, so a false return leaves the record
    // unchanged.
    const int tests = std::clamp(record.numtests, 0, kMaxTests);
    if (request.items.size() > static_cast<std::size_t>(kMaxPlanTests)) return false;
    for (int k : request.items)
        if (k < 0 || k >= tests) return false;

    for (std::size_t j = 0; j < request.items.size(); ++j) {
        const int k = request.items[j];
        clearKnees(record.tests[static_cast<std::size_t>(k)]);
        // Entry j of the run goes to entry k of the record: with items {0, 2}, run entry 1 lands
        // in record entry 2. Replacing test 0 also overwrites the knee code kept in that entry,
        // which the commit below sets again.
        std::memcpy(record.deviceBlock.data() + entryOffset(k),
                    runBlock.data() + entryOffset(static_cast<int>(j)), kTestEntrySize);
    }
    // The form goes into the block before the decode: a decode reads the header, the
    // nameplates and the knee type from the block, and would otherwise undo the edits made
    // in the same dialog.
    commit(record);
    record.decode();
    return true;
}

void commitEditedRecord(luTest& record) {
    record.setKneeType(record.kneetype);
    record.writeBack();
    // A load decodes the knee type from the block (legacy text: from each test's knee line),
    // so the chosen method is stored there too, or it would be back to the device's after a
    // save and reload.
    const int count = std::clamp(record.numtests, 0, kMaxTests);
    if (record.isLegacyText) {
        // Legacy text uses 0 for the method the record calls 3; 1 and 2 are the same in both.
        const int legacyCode = record.kneetype == 3 ? 0 : record.kneetype;
        for (int i = 0; i < count; ++i)
            record.tests[static_cast<std::size_t>(i)].nKneeType = legacyCode;
    } else if (count > 0) {
        // Written only when there is a test, since the code lies inside the first test's entry.
        record.deviceBlock[kKneeCodeAt] = static_cast<std::uint8_t>(record.kneetype);
    }
}

} // namespace lumo
