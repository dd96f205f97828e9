#pragma once
// The Edit Test form without a window: a record's header texts, knee marker and frequency,
// one row per test (at most ten) with nameplate ratio, test boxes, excitation voltage, note and
// "Repeat Test", and the report's tap order as a list that moves one tap at a time. The state
// is plain data that a dialog binds to its widgets one to one. Here too: what OK writes into
// the record, the plan that Repeat Tests runs and how its results replace the old tests, and
// the "key=value" settings of the command-line editor, which drive the same form. The form's
// texts are what a person types, UTF-8; the record keeps them in its code page (FormText.h).

#include "execution/FormLists.h"
#include "records/luTest.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

inline constexpr int kEditFormRows = 10;
inline constexpr int kTapOrderRows = 10;

// Repeat Tests when no row qualifies, or the record has no tests.
inline constexpr std::string_view kNoTestsSelectedMessage = "No tests selected to run";
// Shown beside the tap order list.
inline constexpr std::string_view kTapOrderHint =
    "Select tap and then press up or down to change order.";

struct EditFormRow {
    std::string tapLabel; // tap name of the test's tap code (empty for a record without plan)
    // The test's tap code (0 for none). A record without a plan lets the engineer name it
    // (tapEditable); a plan's records take theirs from the plan.
    int tap = 0;
    bool tapEditable = false;
    std::string primary;   // nameplate primary box
    std::string secondary; // nameplate secondary box
    bool ratio = false;
    bool excitation = false;
    ChoiceList voltage;
    std::string note;
    bool repeat = false; // "Repeat Test"

    // Shown for the record's tests only.
    bool visible = false;
    // Whether this test can be measured again: the device answered at opening, and the
    // record has a device block entry and a tap for the test (set by the repeat rule).
    bool repeatEnabled = false;
    // Set by the repeat rule: ratio and excitation boxes and the voltage list.
    bool testBoxesEnabled = false;
};

// The tests Repeat Tests runs: a plan of the chosen rows and, for each plan row, the index
// of the record test it replaces.
struct RepeatRequest {
    luTestPlan plan;
    std::vector<int> items;
};

// Splits a tap order text into the list's ten entries: at commas from the left; when no
// comma is left, the rest of the text is the entry and repeats to the end.
std::array<std::string, kTapOrderRows> splitTapOrder(std::string_view text);

class EditForm {
  public:
    EditForm();

    // Opening on a record: header, knee marker, frequency, one visible row per test (at most
    // ten), the tap order list (disabled for a record read from legacy text). deviceAnswered
    // is the attention exchange's result; without it no test can be repeated. Applies the
    // repeat rule.
    void load(const luTest& record, bool deviceAnswered);

    // Number of visible rows: the record's tests, at most ten.
    int rowCount() const;

    // The repeat rule, after a "Repeat Test", test box or tap changed: a row's "Repeat Test"
    // is offered only for a test with a tap while the device answers, its test boxes and
    // voltage list are enabled only while its "Repeat Test" is checked, and "Repeat Tests"
    // only while some row's is.
    void applyRepeatRule();

    // The up-down control: moves the selected tap by step (-1 or +1) and keeps it selected;
    // nothing happens without a selection or when the new position is outside the list.
    // True when the tap moved. The "Order" column is the position + 1 throughout.
    bool moveSelectedTap(int step);

    // The number boxes of the visible rows, before OK or Repeat Tests: a message naming the
    // first row and box whose text is not a number the record can hold, or nothing. An empty
    // box reads as 0.
    std::optional<std::string> checkNumbers() const;

    // The message refusing the first header text or visible note that holds a character the
    // record's code page cannot hold, naming its field ("Company", "Test note 2"); nothing
    // when every text can be stored. OK and Repeat Tests ask before they write.
    std::optional<std::string> unstorableText() const;

    // The boxes hold what was typed (UTF-8); the record keeps code-page bytes.
    // OK: header texts (up to headerLimit / commentLimit), each visible row's note (79) into
    // the test and the embedded plan row, the primary ratio whole into the test and as a
    // decimal into the plan row, the secondary and the voltage into both, knee type,
    // frequency and the tap order joined with commas. A row whose tap is editable gives its
    // tap to the test and to the record's named taps.
    void collect(luTest& record) const;

    // collect, then what the report does after OK (see commitEditedRecord).
    void commit(luTest& record) const;

    // Repeat Tests: the plan of the rows whose "Repeat Test" and a test box are checked, or
    // nothing (say kNoTestsSelectedMessage) when no row qualifies.
    std::optional<RepeatRequest> repeatRequest(const luTest& record) const;

    // After the run: each repeated test's entry is replaced by the run's entry of its plan
    // row (runBlock is the run record's device block), its knee points cleared so they are
    // computed from the new points, the form committed, and the block decoded again. False,
    // with the record unchanged, when an item does not name a test of the record.
    bool replaceRepeatedTests(luTest& record, const RepeatRequest& request,
                              const std::array<std::uint8_t, kDeviceBlockSize>& runBlock) const;

    std::string company, station, circuit, manufacturer, model, serialnumber, operatorname;
    std::string comment;
    int kneeMarker = 0;     // knee type - 1
    int frequencyIndex = 0; // 0 "60 Hz", 1 "50 Hz"
    std::array<EditFormRow, kEditFormRows> rows;
    bool repeatTestsEnabled = false; // "Repeat Tests" button

    std::array<std::string, kTapOrderRows> tapOrder; // the "Tap" column, top to bottom
    int selectedTap = -1;                            // -1: no row selected
    bool tapOrderEnabled = true;

    bool deviceAnswered = false;
    // A record read from legacy text has no device block entries to repeat into.
    bool hasDeviceBlock = true;
    // What the record keeps of a header text and of the comment (headerTextLimit).
    std::size_t headerLimit = kDeviceTextChars;
    std::size_t commentLimit = kDeviceTextChars;
};

// Characters of a header text (or of the comment) that survive a save of this record: a
// record with a device block keeps its 20-byte fields; one read from legacy text writes its
// own lines (39, the comment 79).
std::size_t headerTextLimit(const luTest& record, bool comment);

// The nameplate boxes' texts: a message such as `primary "1OO" is not a number from 0 to
// 65535` for one that is not a plain decimal number the record and the plan can hold, or
// nothing. Blanks around a number are allowed; an empty box reads as 0 unless emptyAllowed
// is false.
std::optional<std::string> nameplateProblem(std::string_view primary, std::string_view secondary,
                                            bool emptyAllowed = true);

// What the report does with a record after Edit Test's OK: sets the knee type again,
// writes the header and nameplates back into the device block, and records the knee type
// where a reload finds it (the first test entry's knee code, or each test's legacy knee
// type), so the chosen method survives a save.
void commitEditedRecord(luTest& record);

// The command-line editor: applies one "key=value" setting to the form (or, for override,
// to the record through its override operation, so the knees are computed again). Keys:
// company, station, circuit, manufacturer, model, serialnumber, operatorname, comment,
// kneetype (1|2|3), frequency (60|50), taporder (tap names separated by commas),
// testnote.N, nameplate.N (PRIMARY/SECONDARY), voltage.N (volts), override.N
// (POINT:AMPS:VOLTS), tap.N (a tap name, or empty for none; records without a plan), where N
// counts the record's tests from 1. Returns a message and changes nothing for an unknown
// setting, a test number out of range, a header text longer than the record keeps or a bad
// value (a text with a character the record's code page cannot hold among them). Texts are
// UTF-8; the limits count the record's bytes, one a character.
// Finish with form.commit(record).
std::optional<std::string> applyEditSetting(luTest& record, EditForm& form,
                                            std::string_view setting);

} // namespace lumo
