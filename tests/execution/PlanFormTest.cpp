/*
 * Checks that a plan form and a plan agree in both directions. A form is filled by load or by
 * direct edits, brought into line by applyRowRule or a column setter, and turned into plan rows by
 * collect. Form rows run in the order of the labels on the screen while plan rows carry tap codes
 * of another order, so much of the checking is about that mapping. The other part is about what
 * passes through the form untouched: header texts, code page bytes and burden figures. The larger
 * tests run tables of cases, with a new form and a new plan for each case.
 */
#include "execution/PlanForm.h"
#include "tests/support/PlanRows.h"

#include "records/luTestPlan.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace lumo::test {
namespace {

using Strings = std::vector<std::string>;

// Form row indexes of some taps.
constexpr int kRowX1X5 = 0, kRowX1X2 = 3, kRowX2X5 = 4, kRowX4X5 = 9;

// The sample's first three taps are not spelled out here; the last test relies on the file holding
// 3 tests and the company Northfield Utility, so changing the sample means changing that test.
std::string samplePlanPath() {
    return std::string(LUMO_SAMPLES_DIR) + "/three-taps.plan";
}

// The figures of a plan row that the form decides.
struct Row {
    // The stored order differs from the form order: form row 0 (X1-X5) is stored as 3, and form
    // row 3 (X1-X2) as 0.
    int tap; // as the plan stores it: code - 1
    // A sum of test bits: 1 is the ratio test and 4 excitation, so a row with both boxes checked
    // has type 5.
    int type;
    double num, den, volts, current;
    std::string note;
};

// Reads nTests entries and not the whole row array, so leftovers behind the count do not reach the
// comparison.
std::vector<Row> rowsOf(const luTestPlan& p) {
    std::vector<Row> out;
    for (int i = 0; i < p.nTests; ++i) {
        const PlanTest& t = p.rows[static_cast<std::size_t>(i)];
        out.push_back({t.nTapConnection, t.uTestType, t.nNamePlateNum, t.fNamePlateDen,
                       t.fVoltageRange, t.fCurrentRange, t.szTestNote});
    }
    return out;
}

void expectRows(const std::vector<Row>& got, const std::vector<Row>& want) {
    // A fatal failure leaves this helper at once, which keeps the loop from indexing past the
    // shorter vector. The calling test goes on with its next case.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("plan row " + std::to_string(i));
        EXPECT_EQ(got[i].tap, want[i].tap);
        EXPECT_EQ(got[i].type, want[i].type);
        EXPECT_DOUBLE_EQ(got[i].num, want[i].num);
        EXPECT_DOUBLE_EQ(got[i].den, want[i].den);
        EXPECT_DOUBLE_EQ(got[i].volts, want[i].volts);
        EXPECT_DOUBLE_EQ(got[i].current, want[i].current);
        EXPECT_EQ(got[i].note, want[i].note);
    }
}

TEST(PlanForm, NewPlanOpensEmptyAndSavesNoTests) {
    const PlanForm form;
    const Strings labels = {"X1-X5:", "X1-X4:", "X1-X3:", "X1-X2:", "X2-X5:",
                            "X2-X4:", "X2-X3:", "X3-X5:", "X3-X4:", "X4-X5:"};
    for (int r = 0; r < kPlanFormRows; ++r) {
        SCOPED_TRACE(r);
        const PlanFormRow& row = form.rows[static_cast<std::size_t>(r)];
        EXPECT_EQ(planRowLabel(r), labels[static_cast<std::size_t>(r)]);
        EXPECT_FALSE(row.ratio);
        EXPECT_FALSE(row.excitation);
        EXPECT_FALSE(row.nameplateEnabled);
        // 200 is the second of the three entries, so a new row starts with index 1 selected and
        // not with the first voltage.
        EXPECT_EQ(row.voltage.entries, (Strings{"50", "200", "1200"}));
        EXPECT_EQ(row.voltage.selectedText(), "200");
        EXPECT_EQ(row.secondary, "5");
        EXPECT_EQ(row.primary, "");
    }
    luTestPlan plan;
    plan.nTests = 3; // whatever the plan held, the form decides
    form.collect(plan);
    EXPECT_EQ(plan.nTests, 0);
    // A form that loaded no plan still writes a knee type, and it writes 1.
    EXPECT_EQ(plan.nKneeType, 1);
}

// Edits on a new form and the plan rows that Save collects from them.
TEST(PlanForm, CollectsActiveRowsFromTheTop) {
    // The edit works on a new form, and rows is the exact list, in order, that collect must give
    // afterwards.
    struct Case {
        const char* name;
        std::function<void(PlanForm&)> edit;
        std::vector<Row> rows;
    };
    const std::vector<Case> cases = {
        {"excitation only brings the ratio test",
         [](PlanForm& f) {
             f.rows[kRowX1X2].excitation = true;
             // Setting the box alone changes nothing else in the row. This call checks ratio and
             // enables the nameplate fields, which is why the expected type is 5 (1 + 4) and not
             // 4.
             f.applyRowRule();
             EXPECT_TRUE(f.rows[kRowX1X2].ratio);
             EXPECT_TRUE(f.rows[kRowX1X2].nameplateEnabled);
             EXPECT_FALSE(f.rows[kRowX1X5].nameplateEnabled);
         },
         {{0, 5, 0, 5, 200, 0, ""}}},
        {"X1-X2 and X1-X5: X1-X5 first",
         [](PlanForm& f) {
             // The lower row is checked first on purpose: collect goes down the form and not by
             // time of edit, so tap 3 (X1-X5) comes out ahead of tap 0 (X1-X2).
             f.rows[kRowX1X2].ratio = true;
             f.rows[kRowX1X5].ratio = true;
             f.applyRowRule();
         },
         {{3, 1, 0, 5, 200, 0, ""}, {0, 1, 0, 5, 200, 0, ""}}},
        {"typed figures, 2.5 secondary, a chosen voltage and a note",
         [](PlanForm& f) {
             PlanFormRow& r = f.rows[kRowX2X5];
             r.ratio = true;
             r.primary = "1200";
             r.secondary = "2.5";
             // An index into the entries 50, 200, 1200, so 2 gives the 1200 volts expected below.
             // The primary happens to be 1200 too.
             r.voltage.selected = 2;
             r.note = "PHASE B";
             f.applyRowRule();
         },
         {{6, 1, 1200, 2.5, 1200, 0, "PHASE B"}}},
        {"text that is not a number reads 0, as does no voltage",
         [](PlanForm& f) {
             PlanFormRow& r = f.rows[kRowX4X5];
             r.ratio = true;
             r.primary = "abc";
             r.secondary = "";
             // -1 means that no entry is selected, and collect then writes 0 volts.
             r.voltage.selected = -1;
             f.applyRowRule();
         },
         {{9, 1, 0, 0, 0, 0, ""}}},
        {"excitation column checks every row with its ratio test",
         [](PlanForm& f) { f.setExcitationColumn(true); },
         {{3, 5, 0, 5, 200, 0, ""},
          {2, 5, 0, 5, 200, 0, ""},
          {1, 5, 0, 5, 200, 0, ""},
          {0, 5, 0, 5, 200, 0, ""},
          {6, 5, 0, 5, 200, 0, ""},
          {5, 5, 0, 5, 200, 0, ""},
          {4, 5, 0, 5, 200, 0, ""},
          {8, 5, 0, 5, 200, 0, ""},
          {7, 5, 0, 5, 200, 0, ""},
          {9, 5, 0, 5, 200, 0, ""}}},
        {"clearing the excitation column leaves the ratio tests",
         [](PlanForm& f) {
             f.setExcitationColumn(true);
             f.setExcitationColumn(false);
             // Switching excitation off leaves the ten ratio boxes checked. Without this call
             // collect would give ten rows of type 1 instead of the one for X4-X5.
             f.setRatioColumn(false);
             f.rows[kRowX4X5].ratio = true;
             f.applyRowRule();
         },
         {{9, 1, 0, 5, 200, 0, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlanForm form;
        c.edit(form);
        // A new plan per case, so the rows compared can come from this form alone.
        luTestPlan plan;
        form.collect(plan);
        expectRows(rowsOf(plan), c.rows);
    }
}

TEST(PlanForm, ExcitationColumnOffKeepsRatioBoxes) {
    PlanForm form;
    form.setExcitationColumn(true);
    form.setExcitationColumn(false);
    for (const PlanFormRow& row : form.rows) {
        // Ratio was checked as a side effect of excitation, yet it stays when excitation goes. The
        // nameplate fields stay enabled because a ratio test still needs them.
        EXPECT_TRUE(row.ratio);
        EXPECT_FALSE(row.excitation);
        EXPECT_TRUE(row.nameplateEnabled);
    }
    form.setRatioColumn(false);
    for (const PlanFormRow& row : form.rows)
        EXPECT_FALSE(row.nameplateEnabled);
}

// Plan rows and what the form rows show after opening.
TEST(PlanForm, LoadsPlanRowsIntoTheirTapRows) {
    // What one form row must show after load. Figures are texts here: the secondary has one
    // decimal (5 becomes "5.0") and the primary is cut to a whole number (600.9 becomes "600").
    struct Shown {
        int row;
        bool ratio, excitation;
        std::string primary, secondary, volts;
        Strings voltageEntries;
        std::string note;
    };
    struct Case {
        const char* name;
        std::vector<PlanTest> rows;
        std::vector<Shown> shown;
        int untouchedRow; // a row that must stay as a new form shows it
    };
    const Strings defaults = {"50", "200", "1200"};
    // In the case with two rows for tap 6, the 500 added by the first row stays in the voltage
    // list although the second row selects 1200. Load overwrites the row's figures but does not
    // rebuild its list.
    const std::vector<Case> cases = {
        {"voltage 500 is added and selected",
         {planRow(0, 5, 1200, 5, 500, "A")},
         {{kRowX1X2, true, true, "1200", "5.0", "500", {"50", "200", "1200", "500"}, "A"}},
         kRowX1X5},
        {"2.5 secondary with one decimal, a whole primary",
         {planRow(3, 1, 600.9, 2.5, 200, "")},
         {{kRowX1X5, true, false, "600", "2.5", "200", defaults, ""}},
         kRowX1X2},
        {"excitation only shows its ratio test checked",
         {planRow(9, 4, 100, 1, 50, "")},
         {{kRowX4X5, true, true, "100", "1.0", "50", defaults, ""}},
         kRowX1X5},
        {"an unknown tap goes to the first row",
         {planRow(12, 1, 400, 5, 200, "ODD")},
         {{kRowX1X5, true, false, "400", "5.0", "200", defaults, "ODD"}},
         kRowX1X2},
        {"a later row with the same tap overwrites",
         {planRow(6, 5, 400, 5, 500, "FIRST"), planRow(6, 1, 300, 1, 1200, "SECOND")},
         {{kRowX2X5, true, false, "300", "1.0", "1200", {"50", "200", "1200", "500"}, "SECOND"}},
         kRowX1X5},
        {"a row asking for none of ratio, resistance, excitation is skipped",
         {planRow(0, 8, 1200, 5, 500, "BURDEN")},
         {},
         kRowX1X2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        luTestPlan plan;
        // The copy below fills the row array without touching the count, so nTests has to be set
        // by hand.
        plan.nTests = static_cast<int>(c.rows.size());
        std::copy(c.rows.begin(), c.rows.end(), plan.rows.begin());
        PlanForm form;
        form.load(plan);
        // The burden-only case has nothing in shown and skips this loop. Its check is the
        // untouched row below, X1-X2, which is where tap 0 would have landed.
        for (const Shown& s : c.shown) {
            const PlanFormRow& row = form.rows[static_cast<std::size_t>(s.row)];
            EXPECT_EQ(row.ratio, s.ratio);
            EXPECT_EQ(row.excitation, s.excitation);
            EXPECT_TRUE(row.nameplateEnabled);
            EXPECT_EQ(row.primary, s.primary);
            EXPECT_EQ(row.secondary, s.secondary);
            EXPECT_EQ(row.voltage.selectedText(), s.volts);
            EXPECT_EQ(row.voltage.entries, s.voltageEntries);
            EXPECT_EQ(row.note, s.note);
        }
        const PlanFormRow& other = form.rows[static_cast<std::size_t>(c.untouchedRow)];
        EXPECT_FALSE(other.ratio || other.excitation || other.nameplateEnabled);
        EXPECT_EQ(other.secondary, "5");
        // Voltage lists belong to their rows: a 500 added for one tap must not turn up in another
        // row's entries.
        EXPECT_EQ(other.voltage.entries, defaults);
        EXPECT_EQ(other.voltage.selectedText(), "200");
    }
}

// Takes the value the whole way, from text to number to file and back to text, since a rounding at
// any of these steps would turn 2.5 into another secondary.
TEST(PlanForm, SecondaryOf2Point5ComesBackAs2Point5) {
    PlanForm form;
    form.rows[kRowX1X5].ratio = true;
    form.rows[kRowX1X5].primary = "1200";
    form.rows[kRowX1X5].secondary = "2.5";
    form.applyRowRule();
    luTestPlan plan;
    form.collect(plan);
    TempDir dir;
    ASSERT_TRUE(plan.save(dir.file("a.plan")));
    luTestPlan back;
    ASSERT_TRUE(back.load(dir.file("a.plan")));
    EXPECT_DOUBLE_EQ(back.rows[0].fNamePlateDen, 2.5);
    PlanForm again;
    again.load(back);
    EXPECT_EQ(again.rows[kRowX1X5].secondary, "2.5");
}

// Opening a plan and saving it without an edit writes the same image: header texts, knee
// type, rows in the form's order, and what the form does not show (burden settings,
// current limit, the winding resistance bit that the burden figures need).
TEST(PlanForm, UneditedPlanSavesUnchanged) {
    luTestPlan sample;
    ASSERT_TRUE(sample.load(samplePlanPath()));
    sample.serialnumber = "SN 48213-7";
    sample.operatorname = "R. Alvarez";
    // Differs from the 1 that a form without a loaded plan writes, so a knee type lost on the way
    // would show.
    sample.nKneeType = 3;

    luTestPlan burden;
    burden.company = "Eastgate";
    burden.nTests = 2;
    // Type 7 has bit 2 set on top of ratio and excitation (1 + 2 + 4). The form has no box for it,
    // so it must be carried from load to collect. Tap 3 stands before tap 0 because that is the
    // form's order; the other way round, the saved rows would change places and the images would
    // differ.
    burden.rows[0] = planRow(3, 7, 1200, 5, 500, "BURDEN");
    burden.rows[0].fCurrentRange = 2.5;
    burden.rows[0].bDoBurdenTest = 1;
    burden.rows[0].fBurdenVA = 12.5;
    burden.rows[0].fCosPhi = 0.8;
    burden.rows[0].fSecCurrent = 5.0;
    burden.rows[1] = planRow(0, 1, 300, 5, 200, "PLAIN");

    for (const luTestPlan* original : {&sample, &burden}) {
        SCOPED_TRACE(original->company);
        PlanForm form;
        form.load(*original);
        // Starts as a new plan, so what it holds after collect came through the form and not from
        // the original.
        luTestPlan saved;
        form.collect(saved);
        EXPECT_EQ(saved.serialnumber, original->serialnumber);
        EXPECT_EQ(saved.operatorname, original->operatorname);
        EXPECT_EQ(saved.nKneeType, original->nKneeType);
        // Both buffers start as zeros, so bytes that encode may leave unwritten compare equal.
        std::array<std::uint8_t, kPlanImageMax> want{}, got{};
        original->encode(want);
        saved.encode(got);
        EXPECT_EQ(got, want);
    }
    // The burden figures are in the image: bytes 28 to 31 of row 0.
    std::array<std::uint8_t, kPlanImageMax> img{};
    burden.encode(img);
    // 12.5 is stored in hundredths: 1250 is 0x04E2, and its low byte 0xE2 comes first. In the same
    // way 0.8 gives the 80 checked next.
    EXPECT_EQ(img[128 + 28], 0xE2);
    EXPECT_EQ(img[128 + 30], 80);
}

// The plan keeps the device's code page; the form shows and takes UTF-8, and names the first
// field whose text the code page cannot hold.
TEST(PlanForm, TextsAreUtf8OnTheFormAndCodePageBytesInThePlan) {
    luTestPlan plan;
    // Bytes of the Windows-1252 code page: 0xE9 is an e with acute accent, two bytes in UTF-8, and
    // 0x80 is the euro sign, three bytes.
    plan.company = "Soci\xE9t\xE9 \x80";
    plan.serialnumber = "SN \x81\x9D"; // unassigned bytes, shown and kept
    plan.nTests = 1;
    plan.rows[0] = planRow(0, 1, 300, 5, 200, "Gr\xFC\xDF");
    PlanForm form;
    form.load(plan);
    EXPECT_EQ(form.company, "Soci\xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(form.rows[kRowX1X2].note, "Gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(form.unstorableText(), std::nullopt);
    luTestPlan saved;
    form.collect(saved);
    EXPECT_EQ(saved.company, plan.company);
    // 0x81 and 0x9D have no character in the code page, yet they must come back as the same bytes,
    // or opening and saving would alter the serial number.
    EXPECT_EQ(saved.serialnumber, plan.serialnumber);
    EXPECT_EQ(saved.rows[0].szTestNote, "Gr\xFC\xDF");

    form.rows[kRowX1X5].note = "\xE2\x9C\x93"; // an inactive row: not written, not asked
    EXPECT_EQ(form.unstorableText(), std::nullopt);
    // The same check mark, now in the row with a ratio test. This note would be written, so it is
    // reported under the row's label.
    form.rows[kRowX1X2].note = "\xE2\x9C\x93";
    EXPECT_EQ(form.unstorableText(),
              "Test note X1-X2 has a character the device cannot store: \"\xE2\x9C\x93\"");
    // The X1-X2 note is still unstorable at this point. Station is reported instead, which shows
    // that the header fields are looked at before the rows.
    form.station = "\xC4\x80";
    EXPECT_EQ(form.unstorableText(),
              "Station has a character the device cannot store: \"\xC4\x80\"");
}

TEST(PlanForm, AllRowsClearedSavesAPlanWithoutTests) {
    luTestPlan plan;
    ASSERT_TRUE(plan.load(samplePlanPath()));
    // Makes sure there are tests to clear, so that the 0 below is a real change.
    ASSERT_EQ(plan.nTests, 3);
    PlanForm form;
    form.load(plan);
    // With excitation cleared first, no row is left whose excitation would bring its ratio test
    // back.
    form.setExcitationColumn(false);
    form.setRatioColumn(false);
    form.collect(plan);
    EXPECT_EQ(plan.nTests, 0);
    TempDir dir;
    ASSERT_TRUE(plan.save(dir.file("empty.plan")));
    luTestPlan back;
    ASSERT_TRUE(back.load(dir.file("empty.plan")));
    EXPECT_EQ(back.nTests, 0);
    // The header outlives the tests: a plan with no rows still saves, loads and keeps its company.
    EXPECT_EQ(back.company, "Northfield Utility");
}

} // namespace
} // namespace lumo::test
