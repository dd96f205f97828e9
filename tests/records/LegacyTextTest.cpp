/*
 * Checks how luTest reads the old "KEY: value" text format and writes it back. loadFromBytes gets
 * literal text, and the tests then look at the decoded fields or at legacyText, the source text
 * that the record keeps. save and fileBytes give those lines back with values from the current
 * fields, so the loaded text is the base for a later rewrite. Each test builds its own luTest, so
 * no state passes between them.
 */
#include "core/AtomicFile.h"
#include "records/luTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// Line ends are mixed and one line has no colon, so the reader must take LF and CRLF alike and
// step over a line it cannot split. A REC NUMBER line selects the test that the lines below it
// fill, counted from 1: REC NUMBER 2 fills tests[1].
const char* kLegacy = "TEST NUMBER: 4\n"
                      "COMPANY: Northfield Utility\r\n"
                      "STATION: Sub 12\n"
                      "DATE: 11/24/99\n"
                      "TIME: 14:37\n"
                      "# OF SHOTS: 2\n"
                      "KNEE POINT TYPE: IEEE 45 DEGREE TANGENT\n"
                      "a line without a colon\n"
                      "REC NUMBER: 1\n"
                      "NAMEPLATE RATIO: 240.0 (1200:5.0)\n"
                      "MEASURED RATIO: 241.2\n"
                      "PHASE ANGLE: 350.0\n"
                      "CURRENT: 0.0100 VOLTAGE: 10.0\n"
                      "CURRENT: 0.0200 VOLTAGE: 20.0\n"
                      "CURRENT: 0.2000 VOLTAGE: 30.0\n"
                      "REC NUMBER: 2\n"
                      "NAMEPLATE RATIO: 600\n"
                      "TEST NOTES: second\n"
                      "CURRENT: 0.0153 VOLTAGE: 12.5\n";

TEST(LegacyText, ReadsKeysIntoTheTestsTheyAddress) {
    luTest r;
    ASSERT_TRUE(r.loadFromBytes(kLegacy, "old.txt", RecordSettings{}));
    EXPECT_EQ(r.isLegacyText, 1);
    EXPECT_EQ(r.company, "Northfield Utility");
    EXPECT_EQ(r.station, "Sub 12");
    // The DATE and TIME values are joined with one space, which is why a file with neither line
    // gives a single space instead of an empty string.
    EXPECT_EQ(r.testdatetime, "11/24/99 14:37");
    EXPECT_EQ(r.numtests, 2);
    EXPECT_EQ(r.kneetype, 2);
    EXPECT_EQ(r.tests[0].nKneeType, 2);
    // 1200 and 5.0 come from the parentheses, not from the 240.0 in front of them, which is their
    // quotient.
    EXPECT_EQ(r.tests[0].nNamePlateNum, 1200);
    EXPECT_DOUBLE_EQ(r.tests[0].fNamePlateDen, 5.0);
    EXPECT_DOUBLE_EQ(r.tests[0].fTestRatio, 241.2);
    EXPECT_DOUBLE_EQ(r.tests[0].fTestPhase, 350.0); // not folded
    EXPECT_DOUBLE_EQ(r.tests[0].fKneeVtg45, 15.0);  // knees computed after reading
    EXPECT_EQ(r.tests[1].nNamePlateNum, 600);
    EXPECT_DOUBLE_EQ(r.tests[1].fNamePlateDen, 1.0);
    EXPECT_EQ(r.tests[1].szTestNote, "second");
    EXPECT_DOUBLE_EQ(r.tests[1].dpAmps[0], 0.0153);
    EXPECT_DOUBLE_EQ(r.tests[1].dpVolts[0], 12.5);
    // The source is kept byte for byte, with its mixed line ends and the line without a colon;
    // both change only when the record is written.
    EXPECT_EQ(r.legacyText, kLegacy);
}

TEST(LegacyText, NameplateForms) {
    const struct {
        const char* value;
        int num;
        double den;
    } cases[] = {{"240.0 (1200:5.0)", 1200, 5.0},
                 {"600", 600, 1.0},
                 {"480.0 (1200:2.5)", 1200, 2.5},
                 {"(1200", 1200, 0.0}};
    // A value without parentheses is itself the numerator, over 1.0. "(1200" opens a pair but has
    // no colon, so the denominator stays 0.0 although the load succeeds: code that divides by
    // fNamePlateDen must expect zero.
    for (const auto& c : cases) {
        luTest r;
        ASSERT_TRUE(
            r.loadFromBytes(std::string("TEST NUMBER: 1\nNAMEPLATE RATIO: ") + c.value + "\n", "x",
                            RecordSettings{}));
        EXPECT_EQ(r.tests[0].nNamePlateNum, c.num) << c.value;
        EXPECT_DOUBLE_EQ(r.tests[0].fNamePlateDen, c.den) << c.value;
    }
}

TEST(LegacyText, LimitsAndOddInput) {
    // Texts are cut to 39 and 79 characters and 99 shots become 10. A record number of -4 does not
    // end the reading: the points that follow it land in tests[0].
    std::string text = "TEST NUMBER: 1\nCOMPANY: " + std::string(60, 'C') +
                       "\nCOMMENTS: " + std::string(100, 'm') +
                       "\n# OF SHOTS: 99\nREC NUMBER: -4\n";
    for (int i = 0; i < 70; ++i)
        text += "CURRENT: 1.0 VOLTAGE: 2.0\n";
    // Record 11 is past the tenth test and ends the reading. Its own line stays in legacyText, but
    // the COMPANY line after it neither replaces the company nor is kept.
    text += "REC NUMBER: 11\nCOMPANY: after the end\n";
    luTest r;
    ASSERT_TRUE(r.loadFromBytes(text, "x", RecordSettings{}));
    EXPECT_EQ(r.company, std::string(39, 'C'));
    EXPECT_EQ(r.comment, std::string(79, 'm'));
    EXPECT_EQ(r.numtests, 10);
    EXPECT_DOUBLE_EQ(r.tests[0].dpAmps[63], 1.0); // 64 points kept, the rest ignored
    EXPECT_EQ(r.testdatetime, " ");               // no DATE and no TIME lines
    EXPECT_EQ(r.legacyText.find("after the end"), std::string::npos);
    EXPECT_NE(r.legacyText.find("REC NUMBER: 11"), std::string::npos);
}

TEST(LegacyText, SaveRewritesLinesWithCrLfAndAddsMissingNotes) {
    test::TempDir dir;
    luTest r;
    ASSERT_TRUE(r.loadFromBytes(kLegacy, dir.file("old.txt"), RecordSettings{}));
    r.company = "New Co";
    r.tests[0].szTestNote = "first";
    // The KNEE POINT TYPE line follows this field of the first test. r.kneetype is left at 2 here,
    // and the line still changes to the text for type 0.
    r.tests[0].nKneeType = 0;
    ASSERT_TRUE(r.save(dir.file("old.txt")));
    EXPECT_EQ(r.filename, "old.txt");
    // The line without a colon is dropped. Record 1 had no note line, so one is added at the end
    // of its block, before REC NUMBER: 2, while record 2 keeps its note where it stood. The bare
    // 600 is written in the full form, 600 / 1.0 = 600.0.
    const std::string expected = "TEST NUMBER: 4\r\n"
                                 "COMPANY: New Co\r\n"
                                 "STATION: Sub 12\r\n"
                                 "DATE: 11/24/99\r\n"
                                 "TIME: 14:37\r\n"
                                 "# OF SHOTS: 2\r\n"
                                 "KNEE POINT TYPE: ASA 10%VTG -> 50%CUR\r\n"
                                 "REC NUMBER: 1\r\n"
                                 "NAMEPLATE RATIO: 240.0 (1200:5.0)\r\n"
                                 "MEASURED RATIO: 241.2\r\n"
                                 "PHASE ANGLE: 350.0\r\n"
                                 "CURRENT: 0.0100 VOLTAGE: 10.0\r\n"
                                 "CURRENT: 0.0200 VOLTAGE: 20.0\r\n"
                                 "CURRENT: 0.2000 VOLTAGE: 30.0\r\n"
                                 "TEST NOTES: first\r\n"
                                 "REC NUMBER: 2\r\n"
                                 "NAMEPLATE RATIO: 600.0 (600:1.0)\r\n"
                                 "TEST NOTES: second\r\n"
                                 "CURRENT: 0.0153 VOLTAGE: 12.5\r\n";
    EXPECT_EQ(*readWholeFile(dir.file("old.txt")), expected);
    // Read back, it is the same record again.
    luTest back;
    ASSERT_TRUE(back.load(dir.file("old.txt"), RecordSettings{}));
    EXPECT_EQ(back.company, "New Co");
    EXPECT_EQ(back.tests[0].szTestNote, "first");
}

// No test belongs to record number 40, so the rewrite must not index tests with it; the line is
// kept and gets an empty note.
TEST(LegacyText, RewriteOfANumberBeyondTheTestsWritesAnEmptyNote) {
    luTest r;
    ASSERT_TRUE(r.loadFromBytes("TEST NUMBER: 1\nREC NUMBER: 40\n", "x", RecordSettings{}));
    EXPECT_EQ(r.fileBytes(), "TEST NUMBER: 1\r\nREC NUMBER: 40\r\nTEST NOTES: \r\n");
}

// The marker is present here but on the second line: TEST NUMBER has to open the text.
TEST(LegacyText, FilesWithoutTheMarkerAreRefused) {
    luTest r;
    EXPECT_FALSE(r.loadFromBytes("COMPANY: x\nTEST NUMBER: 1\n", "x", RecordSettings{}));
    EXPECT_EQ(r.isLegacyText, 0);
}

} // namespace
} // namespace lumo
