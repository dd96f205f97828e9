/*
 * Drives the edit form's model directly, with no window: a test record is loaded into an EditForm,
 * the form's fields are changed as a user would change them, and the outcome is read from the form
 * or from the record. Edits go back through collect, or through commit when the record is to be
 * saved. Repeating tests is a second path: applyRepeatRule settles what may be checked,
 * repeatRequest turns the checked rows into a plan, and replaceRepeatedTests puts the run's
 * entries into the record. The request's items list ties the two ends together, since it tells
 * which record test each plan row came from.
 */
#include "execution/EditModel.h"
#include "tests/execution/EditSamples.h"

#include "core/CFormat.h"
#include "records/luTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace lumo::test {
namespace {

using Strings = std::vector<std::string>;

// Copies the form's ten tap entries into a vector, so that they compare directly with the expected
// lists below.
Strings tapList(const EditForm& f) {
    return Strings(f.tapOrder.begin(), f.tapOrder.end());
}

TEST(EditForm, OpensWithTheRecordsHeaderAndOneRowPerTest) {
    luTest record = plannedRecord();
    record.frequency = 1;
    // Knee types count from 1 in the record and markers from 0 in the form, so type 3 must show as
    // marker 2. The frequency goes across unchanged.
    record.setKneeType(3);
    EditForm form;
    form.load(record, false);
    EXPECT_EQ(form.company, "Northfield Utility");
    EXPECT_EQ(form.circuit, "Feeder 4 Bkr 52");
    EXPECT_EQ(form.serialnumber, "SN 48213-7");
    EXPECT_EQ(form.operatorname, "R. Alvarez");
    EXPECT_EQ(form.kneeMarker, 2);
    EXPECT_EQ(form.frequencyIndex, 1);

    struct Shown {
        std::string label, primary, secondary, volts, note;
        Strings entries;
    };
    // The voltage list is 50, 200 and 1200 followed by the test's own range. The third row
    // therefore ends in 300 where the others end in 500, and the selection stands on that last
    // entry.
    const std::vector<Shown> shown = {
        {"X1-X5", "600", "5.0", "500", record.tests[0].szTestNote, {"50", "200", "1200", "500"}},
        {"X2-X5", "400", "5.0", "500", record.tests[1].szTestNote, {"50", "200", "1200", "500"}},
        {"X3-X5", "300", "5.0", "300", record.tests[2].szTestNote, {"50", "200", "1200", "300"}},
    };
    ASSERT_EQ(form.rowCount(), 3);
    for (std::size_t k = 0; k < shown.size(); ++k) {
        SCOPED_TRACE(k);
        const EditFormRow& row = form.rows[k];
        EXPECT_TRUE(row.visible);
        EXPECT_EQ(row.tapLabel, shown[k].label);
        EXPECT_EQ(row.primary, shown[k].primary);
        EXPECT_EQ(row.secondary, shown[k].secondary);
        EXPECT_EQ(row.voltage.selectedText(), shown[k].volts);
        EXPECT_EQ(row.voltage.entries, shown[k].entries);
        EXPECT_EQ(row.note, shown[k].note);
        EXPECT_TRUE(row.ratio);
        EXPECT_TRUE(row.excitation);
    }
    // The note comparisons above would also hold if both sides were empty; this makes sure that
    // the sample's first note has text.
    EXPECT_FALSE(form.rows[0].note.empty());
}

TEST(EditForm, ShowsTheRecordsTestsUpToTen) {
    struct Case {
        int numtests, rows;
    };
    // Twelve tests still give ten rows, because the form has a fixed number of them. The count is
    // set before load, which decides the visible rows from it.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{10, 10}, Case{12, 10}}) {
        SCOPED_TRACE(c.numtests);
        luTest record = planlessRecord();
        record.numtests = c.numtests;
        EditForm form;
        form.load(record, true);
        EXPECT_EQ(form.rowCount(), c.rows);
        // Goes over the whole fixed row array, not just the rows in use, so a row left visible
        // past the record's tests is caught too.
        for (int k = 0; k < kEditFormRows; ++k)
            EXPECT_EQ(form.rows[static_cast<std::size_t>(k)].visible, k < c.rows) << k;
    }
}

TEST(EditForm, SplitsTheTapOrderAtCommas) {
    struct Case {
        const char* text;
        Strings list;
    };
    const std::string x = "X1-X2";
    // The split always fills ten places by repeating its last entry. A trailing comma makes that
    // last entry empty, so "X1-X5,X1-X4," gives two taps and eight empty strings, and an empty
    // text gives ten empty strings.
    const Case cases[] = {
        {"X4-X5,X1-X2", {"X4-X5", x, x, x, x, x, x, x, x, x}}, // the last entry repeats
        {"X1-X2,X1-X3,X1-X4,X1-X5,X2-X3,X2-X4,X2-X5,X3-X4,X3-X5,X4-X5",
         {"X1-X2", "X1-X3", "X1-X4", "X1-X5", "X2-X3", "X2-X4", "X2-X5", "X3-X4", "X3-X5",
          "X4-X5"}},
        {"X1-X5,X1-X4,", {"X1-X5", "X1-X4", "", "", "", "", "", "", "", ""}},
        {"", Strings(10, "")},
        {"X1-X5", Strings(10, "X1-X5")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto list = splitTapOrder(c.text);
        EXPECT_EQ(Strings(list.begin(), list.end()), c.list);
        luTest record = planlessRecord();
        // The same text goes through a record as well, to show that load splits it in the same way
        // as the direct call.
        record.taporder = c.text;
        EditForm form;
        form.load(record, false);
        EXPECT_EQ(tapList(form), c.list);
        EXPECT_TRUE(form.tapOrderEnabled);
    }
}

TEST(EditForm, MovesTheSelectedTapOneStep) {
    struct Case {
        const char* name;
        int selected, step;
        bool moved;
        int selectedAfter;
        Strings firstThree, lastTwo;
    };
    // A move swaps the selected entry with its neighbour, and the selection follows the entry:
    // from row 2, step -1 gives A, C, B with row 1 selected. With no selection, -1 + 1 = 0 would
    // be a valid row, so checking the target alone is not enough; the selection itself has to be
    // checked.
    const Case cases[] = {
        {"first row up: nothing", 0, -1, false, 0, {"A", "B", "C"}, {"I", "J"}},
        {"first row down", 0, 1, true, 1, {"B", "A", "C"}, {"I", "J"}},
        {"third row up", 2, -1, true, 1, {"A", "C", "B"}, {"I", "J"}},
        {"last row down: nothing", 9, 1, false, 9, {"A", "B", "C"}, {"I", "J"}},
        {"last row up", 9, -1, true, 8, {"A", "B", "C"}, {"J", "I"}},
        {"no selection: nothing", -1, 1, false, -1, {"A", "B", "C"}, {"I", "J"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditForm form;
        form.tapOrder = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
        form.selectedTap = c.selected;
        EXPECT_EQ(form.moveSelectedTap(c.step), c.moved);
        EXPECT_EQ(form.selectedTap, c.selectedAfter);
        EXPECT_EQ(Strings(form.tapOrder.begin(), form.tapOrder.begin() + 3), c.firstThree);
        EXPECT_EQ(Strings(form.tapOrder.begin() + 8, form.tapOrder.end()), c.lastTwo);
    }
}

TEST(EditForm, LegacyTextRecordKeepsItsTapOrderList) {
    luTest record = planlessRecord();
    // The legacy mark is what turns the tap order list off here: the split test loads the same
    // sample without it and finds the list enabled. Repeat stays off although load is told that
    // the device answered.
    record.isLegacyText = 1;
    EditForm form;
    form.load(record, true);
    EXPECT_FALSE(form.tapOrderEnabled);
    for (const EditFormRow& row : form.rows)
        EXPECT_FALSE(row.repeatEnabled);
}

TEST(EditForm, CollectsTheFormIntoTheRecord) {
    luTest record = plannedRecord();
    EditForm form;
    form.load(record, false);
    form.company = std::string(50, 'C');
    form.operatorname = "J. Doe";
    form.comment = std::string(100, 'm');
    form.rows[0].primary = "600.7";
    form.rows[1].secondary = "2.5";
    form.rows[2].voltage.selected = 2; // "1200"
    form.rows[2].note = std::string(100, 'n');
    form.kneeMarker = 1;
    form.frequencyIndex = 1;
    // The split gives ten entries with X3-X5 repeated from the third on. Moving entry 1 up then
    // swaps the first two, which is why the collected text starts with X2-X5,X1-X5 and has all ten
    // entries.
    form.tapOrder = splitTapOrder("X1-X5,X2-X5,X3-X5");
    form.selectedTap = 1;
    form.moveSelectedTap(-1);
    form.collect(record);

    // The device block keeps 20 characters of each; a legacy text record would keep 39 / 79.
    EXPECT_EQ(record.company, std::string(20, 'C'));
    EXPECT_EQ(record.operatorname, "J. Doe");
    EXPECT_EQ(record.comment, std::string(20, 'm'));
    // The test entry takes the whole part, 600 from 600.7 and not a rounded 601, while the plan
    // row keeps the fraction. Collect has to write both places, so the checks below come in pairs.
    EXPECT_EQ(record.tests[0].nNamePlateNum, 600);
    EXPECT_DOUBLE_EQ(record.plan.rows[0].nNamePlateNum, 600.7);
    EXPECT_DOUBLE_EQ(record.tests[1].fNamePlateDen, 2.5);
    EXPECT_DOUBLE_EQ(record.plan.rows[1].fNamePlateDen, 2.5);
    EXPECT_DOUBLE_EQ(record.tests[2].fVoltageRange, 1200);
    EXPECT_DOUBLE_EQ(record.plan.rows[2].fVoltageRange, 1200);
    EXPECT_DOUBLE_EQ(record.tests[0].fVoltageRange, 500); // unchanged rows keep theirs
    EXPECT_EQ(record.tests[2].szTestNote, std::string(79, 'n'));
    EXPECT_EQ(record.plan.rows[2].szTestNote, std::string(79, 'n'));
    // Marker 1 is knee type 2, and the type's text has to change along with the number.
    EXPECT_EQ(record.kneetype, 2);
    EXPECT_EQ(record.kneetypestr, "IEEE 45 Deg");
    EXPECT_EQ(record.frequency, 1);
    EXPECT_EQ(record.taporder, "X2-X5,X1-X5,X3-X5,X3-X5,X3-X5,X3-X5,X3-X5,X3-X5,X3-X5,X3-X5");
}

// After OK the edits go into the device block, so a save and a load show them: the header
// (20 characters in the block), the nameplates and the chosen knee method.
TEST(EditForm, CommittedEditsSurviveSaveAndLoad) {
    TempDir dir;
    // The loop variable is a copy, so each pass edits its own record. Both kinds are tried because
    // a record with a plan holds the nameplates in its plan rows as well as in its tests.
    for (luTest record : {planlessRecord(), plannedRecord()}) {
        SCOPED_TRACE(record.hasPlan);
        EditForm form;
        form.load(record, false);
        // These 27 characters are more than the block holds; the first 20, "Eastgate Power and L",
        // are what must come back.
        form.company = "Eastgate Power and Light Co";
        form.rows[1].primary = "1200";
        form.rows[1].secondary = "2.5";
        form.kneeMarker = 1;
        form.commit(record);
        ASSERT_TRUE(record.save(dir.file("edited.tst-lumo")));
        // A fresh record is loaded, so the values checked below can come only from the file and
        // not from what was edited in memory.
        luTest back;
        ASSERT_TRUE(back.load(dir.file("edited.tst-lumo"), RecordSettings{}));
        EXPECT_EQ(back.company, "Eastgate Power and L");
        EXPECT_EQ(back.tests[1].nNamePlateNum, 1200);
        EXPECT_DOUBLE_EQ(back.tests[1].fNamePlateDen, 2.5);
        EXPECT_EQ(back.tests[0].nNamePlateNum, 600);
        EXPECT_EQ(back.kneetype, 2);
        EXPECT_EQ(back.kneetypestr, "IEEE 45 Deg");
    }
}

TEST(EditForm, NumberBoxesAreCheckedBeforeTheyReachTheRecord) {
    // Rows count from 0 here and from 1 in the message, so row 1 is reported as "Test 2". The
    // message also gives the tap, the box and the text as typed; "1OO" and "6OO" are written with
    // the letter O.
    const struct {
        int row;
        std::string primary, secondary;
        std::optional<std::string> message;
    } cases[] = {
        {1, "1OO", "5",
         "Test 2 (X2-X5): nameplate primary \"1OO\" is not a number from 0 to 65535"},
        {2, "600", "five",
         "Test 3 (X3-X5): nameplate secondary \"five\" is not a number from 0 to 6553.5"},
        {0, "6OO", "5",
         "Test 1 (X1-X5): nameplate primary \"6OO\" is not a number from 0 to 65535"},
        {0, "70000", "5",
         "Test 1 (X1-X5): nameplate primary \"70000\" is not a number from 0 to 65535"},
        {0, "-600", "5",
         "Test 1 (X1-X5): nameplate primary \"-600\" is not a number from 0 to 65535"},
        {0, " 600.5 ", "2.5", std::nullopt}, // blanks around a number are no typo
        {0, "", "", std::nullopt},           // an empty box is 0, as before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.primary + "/" + c.secondary);
        EditForm form;
        form.load(plannedRecord(), false);
        form.rows[static_cast<std::size_t>(c.row)].primary = c.primary;
        form.rows[static_cast<std::size_t>(c.row)].secondary = c.secondary;
        EXPECT_EQ(form.checkNumbers(), c.message);
    }
    // Hidden rows (beyond the record's tests) are not the engineer's to fix.
    EditForm form;
    // The sample has three tests, so row 5 is hidden, and the junk in it must not block the form.
    form.load(plannedRecord(), false);
    form.rows[5].primary = "junk";
    EXPECT_EQ(form.checkNumbers(), std::nullopt);
}

TEST(EditForm, RepeatRuleFollowsTheRepeatBoxes) {
    struct Case {
        const char* name;
        bool deviceAnswered;
        bool planned; // tests with taps
        std::function<void(EditForm&)> click;
        std::vector<bool> repeatEnabled, testBoxes;
        bool button;
    };
    // A row can be repeated when the device has answered and its test has a tap. Its test boxes
    // open once it is also checked, and the button needs at least one such row. A check on a row
    // that cannot be repeated therefore opens nothing.
    const std::vector<Case> cases = {
        {"opening with the device",
         true,
         true,
         [](EditForm&) {},
         {true, true, true},
         {false, false, false},
         false},
        {"checking a row",
         true,
         true,
         [](EditForm& f) { f.rows[1].repeat = true; },
         {true, true, true},
         {false, true, false},
         true},
        {"checking and clearing a row",
         true,
         true,
         [](EditForm& f) {
             f.rows[1].repeat = true;
             // Applied while the row is still checked, so that the boxes and the button are really
             // on before the check is cleared. The second call, after the click, has to turn them
             // off again.
             f.applyRepeatRule();
             f.rows[1].repeat = false;
         },
         {true, true, true},
         {false, false, false},
         false},
        {"without the device nothing repeats",
         false,
         true,
         [](EditForm& f) { f.rows[0].repeat = true; },
         {false, false, false},
         {false, false, false},
         false},
        {"tests without a tap cannot repeat",
         true,
         false,
         [](EditForm& f) { f.rows[0].repeat = true; },
         {false, false, false},
         {false, false, false},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const luTest record = c.planned ? plannedRecord() : planlessRecord();
        EditForm form;
        form.load(record, c.deviceAnswered);
        c.click(form);
        // Setting repeat just changes a field; the rule has to run afterwards for the test boxes
        // and the button to follow.
        form.applyRepeatRule();
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(form.rows[k].repeatEnabled, c.repeatEnabled[k]) << k;
            EXPECT_EQ(form.rows[k].testBoxesEnabled, c.testBoxes[k]) << k;
        }
        EXPECT_FALSE(form.rows[3].repeatEnabled); // hidden rows never
        EXPECT_EQ(form.repeatTestsEnabled, c.button);
    }
}

TEST(EditForm, RepeatTestsPlanHoldsTheCheckedRows) {
    luTest record = plannedRecord();
    // The burden settings are put on the record, not on the form, so finding them in the plan
    // shows that repeatRequest combines the form's edits with the record's own values.
    record.tests[2].bDoBurdenTest = 1;
    record.tests[2].fBurdenVA = 12.5;
    EditForm form;
    form.load(record, true);
    form.kneeMarker = 2;
    form.rows[0].repeat = true;
    form.rows[2].repeat = true;
    form.rows[2].excitation = false;
    form.rows[2].primary = "250";
    form.rows[2].voltage.selected = 0;
    form.applyRepeatRule();
    const auto req = form.repeatRequest(record);
    ASSERT_TRUE(req);
    // Plan rows are packed while items keeps the record's indexes: plan row 1 stands for test 2.
    // The form's edits are used without a collect first, hence 250 and 50 in that row.
    EXPECT_EQ(req->items, (std::vector<int>{0, 2}));
    const luTestPlan& p = req->plan;
    EXPECT_EQ(p.nKneeType, 3);
    ASSERT_EQ(p.nTests, 2);
    EXPECT_EQ(p.rows[0].nTapConnection, 3);
    // Ratio and excitation together give 5. The other row has excitation cleared and gives 1, so
    // ratio counts 1 and excitation 4.
    EXPECT_EQ(p.rows[0].uTestType, 5);
    EXPECT_DOUBLE_EQ(p.rows[0].nNamePlateNum, 600);
    EXPECT_DOUBLE_EQ(p.rows[0].fVoltageRange, 500);
    EXPECT_DOUBLE_EQ(p.rows[0].fCurrentRange, 0);
    EXPECT_EQ(p.rows[0].szTestNote, record.tests[0].szTestNote);
    // The plan counts taps from 0 in the order X1-X2, X1-X3 and so on to X4-X5, which makes X1-X5
    // 3 and X3-X5 8. The record's own test entries count from 1, so the same tap is 9 there.
    EXPECT_EQ(p.rows[1].nTapConnection, 8);
    EXPECT_EQ(p.rows[1].uTestType, 1);
    EXPECT_DOUBLE_EQ(p.rows[1].nNamePlateNum, 250);
    EXPECT_DOUBLE_EQ(p.rows[1].fVoltageRange, 50);
    EXPECT_EQ(p.rows[1].bDoBurdenTest, 1);
    EXPECT_DOUBLE_EQ(p.rows[1].fBurdenVA, 12.5);
    EXPECT_EQ(p.image[0], 2); // the image is built for the run
    // Byte 196 of the image must hold the same 8 as the second row's tap connection; setting the
    // plan's fields without encoding them would not put it there.
    EXPECT_EQ(p.image[128 + 64 + 4], 8);
}

TEST(EditForm, RepeatTestsWithNothingToRun) {
    struct Case {
        const char* name;
        int numtests;
        std::function<void(EditForm&)> edit;
    };
    const std::vector<Case> cases = {
        {"no row checked", 3, [](EditForm&) {}},
        {"repeat checked without a test box", 3,
         [](EditForm& f) {
             f.rows[1].repeat = true;
             f.rows[1].ratio = f.rows[1].excitation = false;
         }},
        {"a record without tests", 0, [](EditForm& f) { f.rows[0].repeat = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        luTest record = plannedRecord();
        EditForm form;
        form.load(record, true);
        c.edit(form);
        // Set after load on purpose: the form still shows three rows and has row 0 checked, so the
        // request has to go by the record's count and not by the form's.
        record.numtests = c.numtests;
        EXPECT_FALSE(form.repeatRequest(record));
    }
}

// A run's entry replaces the repeated test's entry; the knees come from the new points and
// the edits made in the same dialog stay.
TEST(EditForm, RepeatedTestReplacesItsEntry) {
    luTest record = plannedRecord();
    // Copies, not references, because replaceRepeatedTests works on the record these values come
    // from.
    const TestResult first = record.tests[0];
    const TestResult second = record.tests[1];
    // If both tests had the same knee to begin with, the checks below could not tell a replaced
    // entry from an untouched one.
    ASSERT_NE(first.fKneeVtg30, record.tests[2].fKneeVtg30);

    EditForm form;
    form.load(record, true);
    form.company = "Retested";
    form.kneeMarker = 2;
    form.rows[2].repeat = true;
    form.applyRepeatRule();
    const auto req = form.repeatRequest(record);
    ASSERT_TRUE(req);

    // The run measured X1-X5's curve on the repeated tap (its entry 0).
    std::array<std::uint8_t, kDeviceBlockSize> run{};
    // The run's results are packed like the plan's rows: the one repeated test is entry 0 of the
    // run, though it is test 2 of the record. The items list, here just 2, makes the link.
    std::copy_n(record.deviceBlock.begin() + kTestEntryBase, kTestEntrySize,
                run.begin() + kTestEntryBase);
    // No collect is called before this, so the company and the knee type checked at the end must
    // be taken over from the form by this call.
    ASSERT_TRUE(form.replaceRepeatedTests(record, *req, run));

    const TestResult& t = record.tests[2];
    EXPECT_EQ(t.dpAmps, first.dpAmps);
    EXPECT_EQ(t.dpVolts, first.dpVolts);
    EXPECT_DOUBLE_EQ(t.fKneeVtg30, first.fKneeVtg30);
    EXPECT_DOUBLE_EQ(t.fKneeVtg45, first.fKneeVtg45);
    EXPECT_DOUBLE_EQ(t.fKneeCur10, first.fKneeCur10);
    EXPECT_DOUBLE_EQ(t.fTestRatio, first.fTestRatio);
    // The copied entry was measured as X1-X5 at 600, yet the test keeps its own tap and its
    // nameplate of 300. Only the measured values are taken from the run.
    EXPECT_EQ(t.nTapConnection, 9); // still X3-X5
    EXPECT_EQ(t.nNamePlateNum, 300);
    // Test 1 was not in the request, so its curve and knee must be as they were.
    EXPECT_EQ(record.tests[1].dpAmps, second.dpAmps);
    EXPECT_DOUBLE_EQ(record.tests[1].fKneeVtg30, second.fKneeVtg30);
    EXPECT_EQ(record.company, "Retested");
    EXPECT_EQ(record.kneetype, 3);
}

TEST(EditForm, RepeatWithAnUnknownTestChangesNothing) {
    luTest record = plannedRecord();
    const auto block = record.deviceBlock;
    EditForm form;
    form.load(record, true);
    form.company = "Changed";
    RepeatRequest req;
    // Index 5 is past the sample's three tests. The call must refuse it and leave the record
    // whole: the device block stays the same, and even the company typed into the form is not
    // taken over.
    req.items = {5};
    std::array<std::uint8_t, kDeviceBlockSize> run{};
    EXPECT_FALSE(form.replaceRepeatedTests(record, req, run));
    EXPECT_EQ(record.deviceBlock, block);
    EXPECT_EQ(record.company, "Northfield Utility");
}

} // namespace
} // namespace lumo::test
