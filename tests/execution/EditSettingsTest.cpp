// The command-line editor's "key=value" settings on the Edit Test form: each setting applied
// and committed, overrides that move a point, refusals that change nothing, and taps named
// for a record without a plan.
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

// A record without a plan has no tap codes; the engineer names them, they are kept in the
// record file after the notes (a record without them is written as before), and a named tap
// makes the test repeatable.
TEST(EditSettings, TapsNamedForARecordWithoutAPlanSurviveASave) {
    // The taps go through the whole path here: settings fill the form, the form answers a repeat
    // request, commit writes the record, and a save and reload must bring back the same codes. The
    // steps share one record and one form, so their order matters.
    TempDir dir;
    luTest record = planlessRecord();
    ASSERT_EQ(record.hasPlan, 0);
    // Taken before any tap is named, as the baseline for the prefix comparison further down.
    const std::string plain = record.fileBytes();
    EditForm form;
    form.load(record, true);
    EXPECT_TRUE(form.rows[0].tapEditable);
    EXPECT_FALSE(form.rows[0].repeatEnabled) << "no tap, nothing to repeat";
    // The refused name must leave the form usable, since the accepted settings below go to this
    // same form.
    EXPECT_EQ(applyEditSetting(record, form, "tap.1=X9-X9"),
              "tap.1: \"X9-X9\" is not a tap name (X1-X2 ... X4-X5)");
    // Tap 2 is named and then cleared by an empty value, so row 2 must end up as if it had never
    // been named: not repeatable here, and code 0 after the reload.
    for (const char* setting : {"tap.1=X1-X5", "tap.3=X3-X5", "tap.2=X1-X2", "tap.2="})
        EXPECT_EQ(applyEditSetting(record, form, setting), std::nullopt) << setting;
    EXPECT_TRUE(form.rows[0].repeatEnabled);
    EXPECT_FALSE(form.rows[1].repeatEnabled);
    // The request is built before the commit, so the tap has to come from the form's row.
    form.rows[0].repeat = true;
    form.rows[0].ratio = true;
    const auto repeat = form.repeatRequest(record);
    ASSERT_TRUE(repeat);
    EXPECT_EQ(repeat->plan.rows[0].nTapConnection, 3); // X1-X5, stored as code - 1
    form.commit(record);
    // Codes count from 1 through the pairs in order, X1-X2, X1-X3, X1-X4, X1-X5 and so on, which
    // makes X1-X5 code 4 and X3-X5 code 9. Code 0 means no tap.
    EXPECT_EQ(record.tests[0].nTapConnection, 4);
    EXPECT_EQ(record.tests[2].nTapConnection, 9);

    const std::string named = record.fileBytes();
    // The prefix comparison below would also pass if nothing had been added, so the growth is
    // checked first.
    ASSERT_GT(named.size(), plain.size());
    EXPECT_EQ(named.substr(0, plain.size()), plain) << "the taps follow what was there";
    ASSERT_TRUE(record.save(dir.file("named.tst-lumo")));
    luTest back;
    ASSERT_TRUE(back.load(dir.file("named.tst-lumo"), RecordSettings{}));
    EXPECT_EQ(back.tests[0].nTapConnection, 4);
    // The unnamed test in the middle keeps its place as code 0; if it were dropped, test 3's tap
    // would move up to test 2.
    EXPECT_EQ(back.tests[1].nTapConnection, 0);
    EXPECT_EQ(back.tests[2].nTapConnection, 9);
    // Writing the reloaded record again gives the same bytes, so nothing is lost or added by a
    // round trip.
    EXPECT_EQ(back.fileBytes(), named);
    EditForm again;
    again.load(back, false);
    EXPECT_EQ(again.rows[2].tapLabel, "X3-X5");
}

// Settings of the command-line editor, applied to a loaded record and committed.
TEST(EditSettings, AppliesEachSetting) {
    // The settings of a case go into one form in the order given, and the check sees the record
    // only after the commit.
    struct Case {
        Strings settings;
        std::function<void(const luTest&)> check;
    };
    const std::vector<Case> cases = {
        {{"company=Eastgate", "station=North", "circuit=F7", "manufacturer=Volta", "model=CT-9",
          "serialnumber=77", "operatorname=Kim", "comment=Rechecked"},
         [](const luTest& r) {
             EXPECT_EQ(r.company, "Eastgate");
             EXPECT_EQ(r.station, "North");
             EXPECT_EQ(r.circuit, "F7");
             EXPECT_EQ(r.manufacturer, "Volta");
             EXPECT_EQ(r.model, "CT-9");
             EXPECT_EQ(r.serialnumber, "77");
             EXPECT_EQ(r.operatorname, "Kim");
             EXPECT_EQ(r.comment, "Rechecked");
         }},
        {{"company="}, [](const luTest& r) { EXPECT_EQ(r.company, ""); }},
        {{"kneetype=2", "frequency=50"},
         [](const luTest& r) {
             EXPECT_EQ(r.kneetype, 2);
             // The record keeps a code and not the hertz: 50 becomes 1, and 60 becomes 0 in the
             // next case.
             EXPECT_EQ(r.frequency, 1);
         }},
        {{"kneetype=3", "frequency=60"},
         [](const luTest& r) {
             EXPECT_EQ(r.kneetypestr, "IEC 10/50");
             EXPECT_EQ(r.frequency, 0);
         }},
        {{"taporder=X1-X5,X1-X4"},
         [](const luTest& r) {
             // The order has ten places, and a shorter list is filled up with its last tap: X1-X5
             // stays first and X1-X4 takes the other nine.
             EXPECT_EQ(r.taporder, "X1-X5,X1-X4,X1-X4,X1-X4,X1-X4,X1-X4,X1-X4,X1-X4,X1-X4,X1-X4");
         }},
        {{"testnote.2=RETEST B"},
         [](const luTest& r) {
             // Settings number the tests from 1 and the arrays from 0, so testnote.2 is index 1.
             // The test and its plan row both hold the note and must agree.
             EXPECT_EQ(r.tests[1].szTestNote, "RETEST B");
             EXPECT_EQ(r.plan.rows[1].szTestNote, "RETEST B");
         }},
        {{"nameplate.1=600.7/5", "nameplate.3=1200/2.5"},
         [](const luTest& r) {
             // The test keeps a whole primary and drops the fraction (600.7 gives 600, where
             // rounding would give 601), while the plan row keeps 600.7. The secondary keeps its
             // fraction in the test too, as 2.5 shows.
             EXPECT_EQ(r.tests[0].nNamePlateNum, 600);
             EXPECT_DOUBLE_EQ(r.plan.rows[0].nNamePlateNum, 600.7);
             EXPECT_DOUBLE_EQ(r.tests[0].fNamePlateDen, 5);
             EXPECT_EQ(r.tests[2].nNamePlateNum, 1200);
             EXPECT_DOUBLE_EQ(r.tests[2].fNamePlateDen, 2.5);
         }},
        {{"voltage.3=200", "voltage.1=800"},
         [](const luTest& r) {
             EXPECT_DOUBLE_EQ(r.tests[2].fVoltageRange, 200);
             EXPECT_DOUBLE_EQ(r.plan.rows[2].fVoltageRange, 200);
             EXPECT_DOUBLE_EQ(r.tests[0].fVoltageRange, 800);
         }},
        {{"company=Late", "override.2=32:4.5:330"},
         [](const luTest& r) {
             // Point 32 is the top of the curve, in slot 31.
             EXPECT_DOUBLE_EQ(r.tests[1].dpAmps[31], 4.5);
             EXPECT_DOUBLE_EQ(r.tests[1].dpVolts[31], 330);
             EXPECT_EQ(r.company, "Late"); // the override's decode keeps the form's edits
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.front());
        // Each case starts from a newly loaded record and form, so no setting carries over into
        // the next check.
        luTest record = plannedRecord();
        EditForm form;
        form.load(record, false);
        for (const std::string& s : c.settings)
            EXPECT_EQ(applyEditSetting(record, form, s), std::nullopt) << s;
        form.commit(record);
        c.check(record);
    }
}

// An override moves a point of the curve, and the knees are computed from it again.
TEST(EditSettings, OverrideRecomputesTheKnees) {
    luTest record = plannedRecord();
    // A copy, not a reference: the loop needs the original curve and knee while the overrides
    // change the record's own.
    const TestResult before = record.tests[0];
    // Flatten the curve below its IEC knee: the knee must move.
    EditForm form;
    form.load(record, false);
    for (int point = 1; point <= 32; ++point) {
        const double amps = before.dpAmps[static_cast<std::size_t>(point - 1)];
        // Only points below the original 10/50 knee are lowered; those at or above it, and those
        // with no current, stay as they are.
        if (amps >= before.fKneeCur10 || amps == 0) continue;
        // The current is written to four decimals because one count is 1/5000 A, or 0.0002 A, and
        // the voltage to one because the block keeps tenths of a volt. Halving the original
        // voltage means a point at 100 V is sent as 50.0.
        const std::string setting = "override.1=" + std::to_string(point) + ":" +
                                    cformat("%.4f", amps) + ":" +
                                    cformat("%.1f", before.dpVolts[point - 1] * 0.5);
        // Stops at the first refusal, because a partly lowered curve would make the knee check
        // below meaningless.
        ASSERT_EQ(applyEditSetting(record, form, setting), std::nullopt) << setting;
    }
    form.commit(record);
    // The 5 % margin keeps a mere rounding difference from passing as a moved knee.
    EXPECT_LT(record.tests[0].fKneeVtg10, before.fKneeVtg10 * 0.95);
    // Compared with a fresh load, to show that overriding test 1 leaves test 2's knee alone.
    EXPECT_DOUBLE_EQ(record.tests[1].fKneeVtg10, plannedRecord().tests[1].fKneeVtg10);
}

// Every refusal is checked twice: the message must match word for word, and neither the record nor
// the form may have changed.
TEST(EditSettings, RefusesBadSettingsAndChangesNothing) {
    struct Case {
        std::string setting;
        std::string message;
        bool legacy = false;
        // The code sets the scale of the current, and so the largest value a 16-bit count can
        // hold: 65535 / 5000 = 13.107 A with code 10, and 65535 / 10000 = 6.5535 A with code 0.
        // That is why 7 A is refused only in the case with code 0.
        int rangeCode = 10; // of the first test
    };
    // Names are matched by case, and a name without "=" is unknown. The messages quote the part
    // that failed: a nameplate is split at its first slash, so 600/5/1 complains about "5/1". The
    // 21-character comment is one past the limit.
    const std::vector<Case> cases = {
        {"colour=red", "unknown setting \"colour=red\""},
        {"company", "unknown setting \"company\""},
        {"testnote=x", "unknown setting \"testnote=x\""},
        {"Company=x", "unknown setting \"Company=x\""},
        {"note.1=x", "unknown setting \"note.1=x\""},
        {"voltage.4=200", "voltage.4: test 4 is out of range (1 to 3)"},
        {"testnote.0=x", "testnote.0: test 0 is out of range (1 to 3)"},
        {"override.9=1:1:1", "override.9: test 9 is out of range (1 to 3)"},
        {"voltage.x=200", "voltage.x: \"x\" is not a test number"},
        {"nameplate.=600/5", "nameplate.: \"\" is not a test number"},
        {"kneetype=4", "kneetype: \"4\" is not 1, 2 or 3"},
        {"kneetype=", "kneetype: \"\" is not 1, 2 or 3"},
        {"frequency=55", "frequency: \"55\" is not 60 or 50"},
        {"nameplate.1=600",
         "nameplate.1: \"600\" is not a nameplate ratio PRIMARY/SECONDARY such as 600/5"},
        {"nameplate.1=abc/5", "nameplate.1: primary \"abc\" is not a number from 0 to 65535"},
        {"nameplate.1=70000/5", "nameplate.1: primary \"70000\" is not a number from 0 to 65535"},
        {"nameplate.1=600/-5", "nameplate.1: secondary \"-5\" is not a number from 0 to 6553.5"},
        {"nameplate.1=600/5/1", "nameplate.1: secondary \"5/1\" is not a number from 0 to 6553.5"},
        {"voltage.1=2e2", "voltage.1: \"2e2\" is not a whole number of volts from 0 to 2550"},
        {"voltage.1=3000", "voltage.1: \"3000\" is not a whole number of volts from 0 to 2550"},
        {"voltage.1=", "voltage.1: \"\" is not a whole number of volts from 0 to 2550"},
        {"override.1=1:1", "override.1: \"1:1\" is not POINT:AMPS:VOLTS such as 5:0.25:120"},
        {"override.1=1:1:1:1",
         "override.1: \"1:1:1:1\" is not POINT:AMPS:VOLTS such as 5:0.25:120"},
        {"override.1=33:1:1", "override.1: point \"33\" is not a number from 1 to 32"},
        {"override.1=0:1:1", "override.1: point \"0\" is not a number from 1 to 32"},
        // The sample's tests count 5000 per ampere, so 13.107 A is the most a point holds.
        {"override.1=1:abc:1", "override.1: current \"abc\" is not a number from 0 to 13.107 A"},
        {"override.1=1:14:1", "override.1: current \"14\" is not a number from 0 to 13.107 A"},
        {"override.1=1:7:1", "override.1: current \"7\" is not a number from 0 to 6.5535 A", false,
         0},
        {"override.1=1:1:7000", "override.1: voltage \"7000\" is not a number from 0 to 6553.5 V"},
        {"taporder=X1-X5,X9-X9", "taporder: \"X9-X9\" is not a tap name (X1-X2 ... X4-X5)"},
        {"taporder=X1-X5,", "taporder: \"\" is not a tap name (X1-X2 ... X4-X5)"},
        {"taporder=x1-x5", "taporder: \"x1-x5\" is not a tap name (X1-X2 ... X4-X5)"},
        {"taporder=X1-X5", "taporder: a record read from a legacy text file keeps its tap order",
         true},
        {"company=Northfield Utility Company of Ohio",
         "company: \"Northfield Utility Company of Ohio\" is longer than the 20 characters the "
         "record keeps"},
        {"comment=" + std::string(21, 'c'), "comment: \"" + std::string(21, 'c') +
                                                "\" is longer than the 20 characters the record "
                                                "keeps"},
        {"tap.1=X1-X4", "tap.1: the record's test plan names the taps"},
        {"tap.1=X1-X4", "tap.1: a record read from a legacy text file keeps no tap", true},
        {"tap.4=X1-X4", "tap.4: test 4 is out of range (1 to 3)"},
        {"override.1=1:1:1",
         "override.1: a record read from a legacy text file has no device data to override", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        luTest record = plannedRecord();
        // The flag alone turns the sample into a legacy record, so settings that are otherwise
        // well formed, such as taporder=X1-X5, are refused for that reason.
        record.isLegacyText = c.legacy ? 1 : 0;
        if (record.deviceBlock[kTestEntryBase + 147] != c.rangeCode) {
            record.deviceBlock[kTestEntryBase + 147] = static_cast<std::uint8_t>(c.rangeCode);
            // The tests are decoded from the block, so after the byte is changed they must be
            // decoded again or they would still follow the old range.
            record.decode();
        }
        EditForm form;
        form.load(record, false);
        // Both copies are taken after the flag, the range code and the form are set up, so any
        // difference found later comes from the setting alone.
        const luTest recordBefore = record;
        const EditForm formBefore = form;
        EXPECT_EQ(applyEditSetting(record, form, c.setting), c.message);
        EXPECT_EQ(record.deviceBlock, recordBefore.deviceBlock);
        // The decoded currents are compared as well as the raw bytes, since an override could
        // change one without the other.
        EXPECT_EQ(record.tests[0].dpAmps, recordBefore.tests[0].dpAmps);
        // The form is unchanged: committing both gives the same record.
        luTest a = recordBefore, b = recordBefore;
        // Each form is committed to its own copy of the same record, so edits left in one form
        // cannot hide a difference in the other.
        form.commit(a);
        formBefore.commit(b);
        // This covers the header texts too, because the commit writes them into the block.
        EXPECT_EQ(a.deviceBlock, b.deviceBlock);
        EXPECT_EQ(a.taporder, b.taporder);
        EXPECT_EQ(a.kneetype, b.kneetype);
        EXPECT_EQ(a.frequency, b.frequency);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(a.tests[k].szTestNote, b.tests[k].szTestNote);
            // The plan row is compared because it keeps the fraction of a primary: 600 against
            // 600.7 would look equal in the test's whole number.
            EXPECT_DOUBLE_EQ(a.plan.rows[k].nNamePlateNum, b.plan.rows[k].nNamePlateNum);
            EXPECT_DOUBLE_EQ(a.tests[k].fVoltageRange, b.tests[k].fVoltageRange);
        }
    }
}

} // namespace
} // namespace lumo::test
