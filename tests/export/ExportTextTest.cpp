/*
 * Pins the text export of a record down to its bytes: each test builds a record in memory, has
 * ExportTextContent render it, and compares the whole text or single lines with what is expected.
 * headerRecord and header are two halves of one fixture, the record and the header block it must
 * print, so a change to one needs the matching change in the other. The tests then alter a few
 * fields to reach one rule at a time. The last one goes through ExportText and a temporary folder.
 */
#include "export/ExportText.h"
#include "core/AtomicFile.h"
#include "core/CFormat.h"
#include "records/luTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// The %d is a marker that header() replaces, not a format handed to printf. The last empty line
// belongs to the header, so whatever follows it in an expected text brings its own line break.
const std::string kHeader = "FILENAME: T1.test\r\n"
                            "DATE: 11/24/26 14:37:05\r\n"
                            "# TESTS %d\r\n"
                            "COMPANY: Co\r\n"
                            "CIRCUIT: Ci\r\n"
                            "MODEL: Mo\r\n"
                            "STATION: St\r\n"
                            "MFR: Mf\r\n"
                            "SN: Sn\r\n"
                            "OPERATOR: Op\r\n"
                            "COMMENTS: Cm\r\n"
                            "KNEE TYPE: IEEE 30 Deg\r\n"
                            "FREQUENCY: 50 Hz\r\n"
                            "\r\n";

luTest headerRecord(int numtests) {
    luTest r;
    r.filename = "T1.test";
    r.testdatetime = "11/24/26 14:37:05";
    r.company = "Co";
    r.circuit = "Ci";
    r.model = "Mo";
    r.station = "St";
    r.manufacturer = "Mf";
    r.serialnumber = "Sn";
    r.operatorname = "Op";
    r.comment = "Cm";
    // Knee type 1 prints as IEEE 30 Deg and frequency 1 as 50 Hz: both are codes, not quantities.
    r.setKneeType(1);
    r.frequency = 1;
    r.numtests = numtests;
    r.testnote = "pad";
    return r;
}

// kHeader has to keep its %d: without it find returns npos and replace throws.
std::string header(int n) {
    std::string h = kHeader;
    h.replace(h.find("%d"), 2, std::to_string(n));
    return h;
}

TEST(ExportText, ARecordWithoutTestsIsTheHeaderAndTheNotePad) {
    EXPECT_EQ(ExportTextContent(headerRecord(0)), header(0) + "\r\nTEST NOTE PAD:\r\npad\r\n");
}

// The record's texts stay in their code page, and the file name joins them there.
TEST(ExportText, TheFileNameIsWrittenInTheRecordsCodePage) {
    // The euro sign's three UTF-8 bytes become the single byte 80 of Windows-1252, and a character
    // it lacks becomes one question mark, even the four-byte emoji. A lone E4 before an ASCII
    // letter is not valid UTF-8, so that name passes through unchanged.
    const struct {
        const char* why;
        std::string name, line;
    } cases[] = {
        {"a UTF-8 name", "Z\xC3\xA4hler \xE2\x82\xAC.tst-lumo", "Z\xE4hler \x80.tst-lumo"},
        {"a character the code page lacks", "\xCE\xA9-\xF0\x9F\x98\x80.test", "?-?.test"},
        {"a name in the code page already", "Z\xE4hler.test", "Z\xE4hler.test"},
        {"ASCII", "T1.test", "T1.test"},
    };
    for (const auto& c : cases) {
        luTest r = headerRecord(0);
        r.filename = c.name;
        r.company = "Soci\xE9t\xE9";
        const std::string text = ExportTextContent(r);
        EXPECT_TRUE(text.starts_with("FILENAME: " + c.line + "\r\n")) << c.why;
        EXPECT_NE(text.find("COMPANY: Soci\xE9t\xE9\r\n"), std::string::npos) << c.why;
    }
}

TEST(ExportText, ATestBlockByteForByte) {
    luTest r = headerRecord(1);
    TestResult& t = r.tests[0];
    t.szTestNote = "PHASE A";
    t.nTapConnection = 2;
    t.fKneeVtg30 = 295.1234;
    t.fKneeCur30 = 0.03871;
    t.fKneeVtg45 = 183.0;
    t.fKneeCur45 = 0.0209;
    t.fKneeVtg10 = 357.7;
    t.fKneeCur10 = 0.0582;
    t.nNamePlateNum = 1200;
    t.fNamePlateDen = 5.0;
    t.fTestRatio = 241.2;
    t.fTestRatioVtg = 107.25;
    t.fTestRatioCur = 0.05;
    t.fTestPhase = -0.2;
    // Data points print from the last slot backwards: slot 31 is row 1, slot 0 is row 32. Z is
    // volts over amps, 300 / 2.5 = 120.00, and stays empty where the current is 0.
    t.dpAmps[0] = 0.01;
    t.dpVolts[0] = 10.0;
    t.dpAmps[31] = 2.5;
    t.dpVolts[31] = 300.0;
    // Graph points keep their array order, unlike the data points. The second has a voltage but no
    // current, so its row ends in an empty Z.
    t.graphPoints[0] = {0.01, 10.0, 0};
    t.graphPoints[1] = {0, 20.0, 0};
    // The error compares the measured ratio with the nameplate's: 1200 / 5 = 240, and 241.2 is 1.2
    // above it, which is 0.5 %.
    std::string expected = header(1) + "\r\nTEST # 1\r\n\r\n"
                                       "TEST NOTES: PHASE A\r\n"
                                       "TAP: X1-X3\r\n"
                                       "IEEE 30 Vkp[Volts]: 295.123\r\n"
                                       "IEEE 30 Ikp[Amps]: 0.0387\r\n"
                                       "IEEE 45 Vkp[Volts]: 183.000\r\n"
                                       "IEEE 45 Ikp[Amps]: 0.0209\r\n"
                                       "IEC 10/50 Vkp[Volts]: 357.700\r\n"
                                       "IEC 10/50 Ikp[Amps]: 0.0582\r\n"
                                       "NP-RATIO: 1200/5.0\r\n"
                                       "M-RATIO: 241.200\r\n"
                                       "% ERROR 0.5000\r\n"
                                       "Ex V[Volts]: 107.250\r\n"
                                       "Ex I[Amps]: 0.050\r\n"
                                       "Phase Angle: -0.20\r\n"
                                       "Phase Angle Is: In Phase\r\n"
                                       "\r\nDATA POINTS\tCUR(A)\tVTG(V)\tZ(OHM)\r\n"
                                       "1\t2.5000\t300.00\t120.00\r\n";
    // Slots 30 down to 1 were not filled, yet each gets a row of zeros.
    for (int k = 2; k <= 31; ++k)
        expected += std::to_string(k) + "\t0.0000\t0.00\t\r\n";
    expected += "32\t0.0100\t10.00\t1000.00\r\n"
                "\r\nGRAPH POINTS\tCUR(A)\tVTG(V)\tZ(OHM)\r\n"
                "1\t0.0100\t10.00\t1000.00\r\n"
                "2\t0.0000\t20.00\t\r\n";
    // Graph rows run to 21 as well, but unfilled ones leave their cells empty instead of printing
    // zeros.
    for (int k = 3; k <= 21; ++k)
        expected += std::to_string(k) + "\t\t\t\r\n";
    expected += "\r\nTEST NOTE PAD:\r\npad\r\n";
    EXPECT_EQ(ExportTextContent(r), expected);
}

// Besides a number, the error line has two forms: empty after its label when the nameplate's
// secondary is 0, and N/A when its primary is 0 or the measured ratio matches exactly, as 240 does
// for 1200/5.
TEST(ExportText, RatioAndPhaseLinesFollowTheSharedRules) {
    const struct {
        int num;
        double den, measured, phase;
        const char *error, *angle, *word;
    } cases[] = {
        {1200, 0.0, 240, 500, "% ERROR \r\n", "Phase Angle: N/A\r\n", "Phase Angle Is: N/A\r\n"},
        {0, 5.0, 240, -5, "% ERROR N/A\r\n", "Phase Angle: -5.00\r\n",
         "Phase Angle Is: In Phase\r\n"},
        {1200, 5.0, 240, 190, "% ERROR N/A\r\n", "Phase Angle: 190.00\r\n",
         "Phase Angle Is: Out of Phase\r\n"},
        {1200, 5.0, 240, 190.01, "% ERROR N/A\r\n", "Phase Angle: 190.01\r\n",
         "Phase Angle Is: N/A\r\n"},
        {1200, 5.0, 240, 10, "% ERROR N/A\r\n", "Phase Angle: 10.00\r\n",
         "Phase Angle Is: N/A\r\n"},
    };
    // The word has narrower limits than the angle: 190 still reads Out of Phase, while 190.01 and
    // 10 print their angle with N/A as the word. At 500 both are N/A.
    for (const auto& c : cases) {
        luTest r = headerRecord(1);
        r.tests[0].nNamePlateNum = c.num;
        r.tests[0].fNamePlateDen = c.den;
        r.tests[0].fTestRatio = c.measured;
        r.tests[0].fTestPhase = c.phase;
        const std::string text = ExportTextContent(r);
        EXPECT_NE(text.find(c.error), std::string::npos) << c.phase;
        EXPECT_NE(text.find(c.angle), std::string::npos) << c.phase;
        EXPECT_NE(text.find(c.word), std::string::npos) << c.phase;
    }
    // An all-zero nameplate still prints its ratio, as 0/0.0.
    luTest zero = headerRecord(1);
    zero.tests[0].nNamePlateNum = 0;
    zero.tests[0].fNamePlateDen = 0;
    EXPECT_NE(ExportTextContent(zero).find("NP-RATIO: 0/0.0\r\n"), std::string::npos);
}

// The expected rows come from the printf formats instead of literals, since the exact binary value
// decides an apparent tie: 2.675 is stored slightly below that and prints as 2.67, not 2.68.
TEST(ExportText, PointRowsMatchThePrintfFormatsOnRoundingTies) {
    // Amps, then volts. No current may be 0 here, because the expected row divides by it.
    const double values[][2] = {{0.125, 2.675}, {0.00005, 0.005}, {1.00005, 1e6},
                                {0.45, 1.005},  {6.5535, 6553.5}, {0.0153, 12.5}};
    luTest r = headerRecord(1);
    for (int i = 0; i < 6; ++i) {
        // Filled from slot 31 down, so that pair i lands in row i + 1.
        r.tests[0].dpAmps[31 - i] = values[i][0];
        r.tests[0].dpVolts[31 - i] = values[i][1];
    }
    const std::string text = ExportTextContent(r);
    for (int i = 0; i < 6; ++i) {
        const double a = values[i][0], v = values[i][1];
        const std::string row = cformat("\n%d\t%2.4f\t%3.2f\t%3.2f\r\n", i + 1, a, v, v / a);
        EXPECT_NE(text.find(row.substr(1)), std::string::npos) << row;
    }
}

TEST(ExportText, DeviceVersionTwoListsAll64Points) {
    luTest r = headerRecord(1);
    r.deviceversion = 2;
    // With 64 points the listing starts at slot 63, which makes this row 1.
    r.tests[0].dpAmps[63] = 1.0;
    r.tests[0].dpVolts[63] = 5.0;
    const std::string text = ExportTextContent(r);
    EXPECT_NE(text.find("1\t1.0000\t5.00\t5.00\r\n"), std::string::npos);
    EXPECT_NE(text.find("64\t0.0000\t0.00\t\r\n"), std::string::npos);
    // The same record as version 1 stops at row 32, and slot 63 is left out.
    r.deviceversion = 1;
    EXPECT_EQ(ExportTextContent(r).find("33\t0.0000"), std::string::npos);
}

TEST(ExportText, BurdenAndInsulationSectionsRepeatForEveryMarkedTest) {
    luTest r = headerRecord(2);
    r.tests[0].uTestType = kTestBurden | kTestInsulation;
    r.tests[1].uTestType = kTestBurden;
    // The heading takes whole amps: 5.9 reads as 5 AMP, where rounding would give 6. These results
    // belong to the record, not to a test, so both marked tests print the same block.
    r.X400fBurdenReqCur = 5.9;
    r.X400fBurdenMeasCur = 5.012;
    r.X400fBurdenTestVtg = 2.5;
    r.X400fBurdenPhase = 12.25;
    r.X400fBurdenZ = 0.5;
    r.X400fBurdenMeasVA = 12.5;
    r.X400fBurdenCosPhi = 0.8;
    r.X400fMeggerReqV = 1000;
    r.X400fMeggerMeasV = 1002.3;
    r.X400fMeggerL = 0.4;
    r.X400fMeggerOhms = 1000;
    const std::string burden = "\r\nBURDEN TEST RESULTS\r\n\r\n"
                               "5 AMP BURDEN TEST\r\n"
                               "MEASURED CURRENT: 5.012 A\r\n"
                               "MEASURED VOLTAGE: 2.500 V, 12.25 DEG\r\n"
                               "IMPEDANCE    (Z): 0.500 OHMS\r\n"
                               "BURDEN: 12.500 VA\r\n"
                               "POWER FACTOR: 0.800\r\n";
    const std::string insulation = "\r\n1000V INSULATION RES TEST RESULTS\r\n\r\n"
                                   "VOLTAGE: 1002.3 V\r\n"
                                   "CURRENT: 0.4 MICRO-AMPS\r\n"
                                   "RESISTANCE: 1000.00 MEG-OHMS\r\n";
    std::string text = ExportTextContent(r);
    const auto first = text.find(burden);
    ASSERT_NE(first, std::string::npos);
    // Insulation must start exactly where the first burden block ends. The search from first + 1
    // then finds the second test's burden block.
    EXPECT_EQ(text.find(insulation), first + burden.size());
    EXPECT_NE(text.find(burden, first + 1), std::string::npos);
    // Exactly 1000 printed as a number above; a value beyond it gives the limit text.
    r.X400fMeggerOhms = 1000.5;
    EXPECT_NE(ExportTextContent(r).find("RESISTANCE: >1,000 MEG-OHMS\r\n"), std::string::npos);
}

TEST(ExportText, NumbersIgnoreTheUserLocaleAndFilesAreWrittenWhole) {
    // Stays in scope for the whole test: printf-style output under such a locale would read
    // 241,200.
    test::DecimalCommaLocale locale;
    if (!locale.available()) GTEST_SKIP() << "no decimal-comma locale on this machine";
    test::TempDir dir;
    luTest r = headerRecord(1);
    r.tests[0].fTestRatio = 241.2;
    ASSERT_TRUE(ExportText(r, dir.file("T1.txt")));
    const std::string text = *readWholeFile(dir.file("T1.txt"));
    EXPECT_NE(text.find("M-RATIO: 241.200\r\n"), std::string::npos);
    // Nothing else in this record prints a comma, so one found anywhere would be a decimal comma.
    EXPECT_EQ(text.find(','), std::string::npos);
    // The folder does not exist, and the export reports that by returning false.
    EXPECT_FALSE(ExportText(r, dir.file("missing/T1.txt")));
}

} // namespace
} // namespace lumo
