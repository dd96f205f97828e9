// The manual and the report workbook, read back cell by cell.

#include "export/WorkbookExport.h"
#include "core/AtomicFile.h"
#include "core/CFormat.h"
#include "export/BmpToPng.h"
#include "records/luTest.h"
#include "tests/export/WorkbookReader.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>

namespace lumo {
namespace {

using test::WorkbookReader;

// Saves manual and report workbooks from records built in memory, reads the files back and
// compares cells, blank rows, the last row and the pictures with fixed tables. fillTest and record
// supply the input, the fixture's manual and report save and reopen it, and check compares each
// Expect with the cell as a spreadsheet would show it. Rows in the tables are absolute, so one
// more row in a block shifts the expectations for what follows it. The temporary folder and the
// scripted user interface live for one test, and messages pile up there until they are cleared.
struct Expect {
    int row, column;
    std::string text; // "" : the cell has no value
};

// One test of device version 1: points 0..29 measured, 30 and 31 empty; graph point 20 empty.
void fillTest(TestResult& t, int tap) {
    // The tap counts from 1 into the record's taporder: 1 is shown as X1-X2 and 5 as X2-X3.
    t.nTapConnection = tap;
    t.uTestType = 1 | 4;
    t.szTestNote = "note " + std::to_string(tap);
    // The readings have more or fewer decimals than the sheet shows, so that padding and rounding
    // are both visible: 101.25 must appear as 101.250 and 0.01234 as 0.0123.
    t.fKneeVtg30 = 101.25;
    t.fKneeCur30 = 0.01234;
    t.fKneeVtg45 = 95.5;
    t.fKneeCur45 = 0.009;
    t.fKneeVtg10 = 110;
    t.fKneeCur10 = 0.05;
    t.nNamePlateNum = 600;
    t.fNamePlateDen = 5;
    // Against the nameplate 600/5 = 120 this is 0.6 too low, which is 0.5 percent. The sheets are
    // expected to show 0.5000, without a sign.
    t.fTestRatio = 119.4;
    t.fTestRatioVtg = 12.3456;
    t.fTestRatioCur = 0.5;
    t.fTestPhase = 0.25;
    // Volts over amps is 1000 ohms at each measured point, for example 300 / 0.30 at index 29. The
    // two slots after it keep zero current, and their impedance cell must stay without a value
    // instead of showing a division by zero.
    for (int i = 0; i < 30; ++i) {
        t.dpAmps[static_cast<std::size_t>(i)] = 0.01 * (i + 1);
        t.dpVolts[static_cast<std::size_t>(i)] = 10.0 * (i + 1);
    }
    // These points give 400 ohms (8 / 0.02), unlike the 1000 of the data points, so a mix-up of
    // the two tables shows in the impedance column.
    for (int k = 0; k < 20; ++k)
        t.graphPoints[static_cast<std::size_t>(k)] = {0.02 * (k + 1), 8.0 * (k + 1), 0};
}

// Builds a record whose test i has tap i + 1, so stored order and tap order agree until a test
// changes the taps. taporder names ten taps; a record with more tests has taps beyond that list
// unless the caller resets them.
luTest record(int tests) {
    luTest r;
    r.deviceversion = 1;
    r.filename = "T7.tst-lumo";
    r.testdatetime = "03/14/24 10:22:05";
    r.company = "M\xFCller & Sohn"; // single-byte record text
    r.station = "North";
    r.circuit = "C-12";
    r.manufacturer = "Acme";
    r.model = "M1";
    r.serialnumber = "SN9";
    r.operatorname = "Ann";
    r.comment = "first run";
    r.kneetypestr = "IEEE 30 Deg";
    // Zero stands for a frequency that was not set; the header is expected to show 60 Hz for it.
    r.frequency = 0;
    r.testnote = "pad text";
    r.taporder = "X1-X2,X1-X3,X1-X4,X1-X5,X2-X3,X2-X4,X2-X5,X3-X4,X3-X5,X4-X5";
    r.numtests = tests;
    for (int i = 0; i < tests; ++i)
        fillTest(r.tests[static_cast<std::size_t>(i)], i + 1);
    return r;
}

// The helpers that return a value use EXPECT, because a GoogleTest ASSERT can only be used in a
// function returning void. A failed export is therefore recorded and the reader is still built;
// check then stops at its own test of ok().
class WorkbookExport : public ::testing::Test {
  protected:
    // The file name is fixed, so a second call in the same test replaces the workbook of the first
    // one.
    WorkbookReader manual(const luTest& r) {
        const std::string path = dir.file("manual.xlsx");
        EXPECT_TRUE(ExportWorkbook(r, path, ui));
        return WorkbookReader(path);
    }
    // The test's own folder is also passed as the place of the colour swatches. A swatch not
    // written there first gives a message in ui, which the tests that look only at cells ignore.
    WorkbookReader report(const luTest& r) {
        const std::string path = dir.file("report.xlsx");
        EXPECT_TRUE(ExportWorkbookReport(r, path, dir.path().string(), ui));
        return WorkbookReader(path);
    }
    // What a spreadsheet program shows in a cell: a number with the decimals its format has.
    static std::string shown(const test::WorkbookCell& c) {
        const std::string& f = c.numFormat;
        // Text cells and cells without a numeric format are compared exactly as stored. That
        // covers the whole report workbook, whose cells are text already.
        if (c.isString || f == "General" || f == "@" || f.empty()) return c.value;
        double value = 0;
        // from_chars ignores the locale and stops at the first character that does not fit. A
        // stored "101,25" would end at the comma, fail the test for the end of the value, and come
        // back as "bad number", which matches no expected text.
        const auto [end, ec] =
            std::from_chars(c.value.data(), c.value.data() + c.value.size(), value);
        if (ec != std::errc() || end != c.value.data() + c.value.size())
            return "bad number " + c.value;
        const auto dot = f.find('.');
        // The decimals are the characters after the point: "0.000" has length 5 and its point at
        // index 1, giving 5 - 1 - 1 = 3, so 101.25 is shown as 101.250. A format without a point,
        // such as "0", gives none.
        const int decimals = dot == std::string::npos ? 0 : static_cast<int>(f.size() - dot - 1);
        return cformat("%.*f", decimals, value);
    }
    // An empty expectation accepts both a cell that is absent and one that has a format but no
    // value. The ASSERT leaves only this function, so the calling test goes on after a workbook
    // that could not be read.
    static void check(const WorkbookReader& wb, const std::vector<Expect>& cells) {
        ASSERT_TRUE(wb.ok()) << wb.error();
        for (const Expect& e : cells) {
            const auto* c = wb.cell(e.row, e.column);
            if (e.text.empty())
                EXPECT_TRUE(!c || !c->hasValue) << "row " << e.row << " column " << e.column;
            else
                EXPECT_EQ(c ? shown(*c) : "", e.text) << "row " << e.row << " column " << e.column;
        }
    }
    // Twelve columns reach one past the widest row, the report's summary with its eleven columns.
    // Cells that have only a format count as empty.
    static bool rowEmpty(const WorkbookReader& wb, int row) {
        for (int c = 1; c <= 12; ++c)
            if (const auto* cell = wb.cell(row, c); cell && cell->hasValue) return false;
        return true;
    }
    // The cells are ordered by row and then column, so the last key has the greatest row. Cells
    // without a value count too, which lets this catch stray formatted cells below the expected
    // end.
    static int lastRow(const WorkbookReader& wb) {
        return wb.cells().empty() ? 0 : wb.cells().rbegin()->first.first;
    }
    // Writes the swatch for position p under the name the report looks for. The seed is p as well,
    // so the pixels tell which swatch was placed.
    std::string swatch(int p) {
        const std::string path = dir.file("TestColor" + std::to_string(p) + ".bmp");
        EXPECT_TRUE(writeFileAtomic(path, test::tinyBmp(8, 4, p)));
        return path;
    }
    test::TempDir dir;
    test::ScriptedUserInterface ui;
};

// Shared by both kinds of workbook, for a record with exactly one test because of row 4. The date
// and time come from splitting testdatetime, and the company's single byte FC has to arrive as the
// UTF-8 pair C3 BC.
const std::vector<Expect> kHeader = {
    {1, 1, "FILENAME"},   {1, 2, "T7.tst-lumo"},
    {2, 1, "DATE"},       {2, 2, "03/14/24"},
    {3, 1, "TIME"},       {3, 2, "10:22:05"},
    {4, 1, "# TESTS"},    {4, 2, "1"},
    {5, 1, "COMPANY"},    {5, 2, "M\xC3\xBCller & Sohn"},
    {6, 2, "C-12"},       {7, 2, "M1"},
    {8, 2, "North"},      {9, 1, "MFR"},
    {9, 2, "Acme"},       {10, 1, "SN"},
    {10, 2, "SN9"},       {11, 2, "Ann"},
    {12, 1, "COMMENTS"},  {12, 2, "first run"},
    {13, 1, "KNEE TYPE"}, {13, 2, "IEEE 30 Deg"},
    {14, 1, "FREQUENCY"}, {14, 2, "60 Hz"},
};

// Pins the whole manual layout. The block starts at row 16 with its data heading 16 rows below; 32
// points fill rows 33 to 64, 21 graph points fill rows 67 to 87, and the note pad follows directly
// at row 88.
TEST_F(WorkbookExport, ManualWorkbookOfOneVersion1Test) {
    const WorkbookReader wb = manual(record(1));
    check(wb, kHeader);
    check(wb, {
                  {16, 1, "TEST #"},
                  {16, 2, "1"},
                  {17, 1, "TEST NOTES"},
                  {17, 2, "note 1"},
                  {18, 2, "X1-X2"},
                  {19, 1, "IEEE 30 Vkp[Volts]"},
                  {19, 2, "101.250"},
                  {20, 2, "0.0123"},
                  {21, 2, "95.500"},
                  {22, 2, "0.0090"},
                  {23, 1, "IEC 10/50 Vkp[Volts]"},
                  {23, 2, "110.000"},
                  {24, 2, "0.0500"},
                  {25, 1, "NP-RATIO"},
                  {25, 2, "600/5.0"},
                  {26, 1, "M-RATIO"},
                  {26, 2, "119.400"},
                  {27, 1, "% ERROR"},
                  {27, 2, "0.5000"},
                  {28, 1, "Ex V[Volts]"},
                  {28, 2, "12.346"},
                  {29, 1, "Ex I[Amps]"},
                  {29, 2, "0.500"},
                  {30, 1, "Phase Angle"},
                  {30, 2, "0.25"},
                  {30, 3, "In Phase"},
                  {32, 1, "DATA POINTS"},
                  {32, 2, "CUR(A)"},
                  {32, 3, "VTG(V)"},
                  {32, 4, "Z(OHM)"},
                  // Last stored point first: rows 33 and 34 are the empty slots 31 and 30.
                  {33, 1, "1"},
                  {33, 2, "0.0000"},
                  {33, 3, "0.00"},
                  {33, 4, ""},
                  {35, 1, "3"},
                  {35, 2, "0.3000"},
                  {35, 3, "300.00"},
                  {35, 4, "1000.00"},
                  {64, 1, "32"},
                  {64, 2, "0.0100"},
                  {64, 3, "10.00"},
                  {64, 4, "1000.00"},
                  {66, 1, "GRAPH POINTS"},
                  {66, 4, "Z(OHM)"},
                  {67, 1, "1"},
                  {67, 2, "0.0200"},
                  {67, 3, "8.00"},
                  {67, 4, "400.00"},
                  {87, 1, "21"},
                  {87, 2, ""},
                  {87, 3, ""},
                  {87, 4, ""},
                  {88, 1, "TEST NOTE PAD:"},
                  {88, 2, "pad text"},
              });
    // These rows separate the header, the readings, the data points and the graph points.
    for (int row : {15, 31, 65})
        EXPECT_TRUE(rowEmpty(wb, row)) << row;
    EXPECT_EQ(lastRow(wb), 88);
    EXPECT_TRUE(wb.pictures().empty());
    // Readings are numbers with the format their text had; labels, names and the nameplate
    // are text.
    const struct {
        int row, column;
        const char* value; // as stored
        const char* format;
    } numbers[] = {{4, 2, "1", "0"},           {16, 2, "1", "0"},
                   {19, 2, "101.25", "0.000"}, {20, 2, "0.0123", "0.0000"},
                   {27, 2, "0.5", "0.0000"},   {30, 2, "0.25", "0.00"},
                   {33, 2, "0", "0.0000"},     {35, 4, "1000", "0.00"},
                   {87, 1, "21", "0"}};
    for (const auto& n : numbers) {
        const auto* c = wb.cell(n.row, n.column);
        ASSERT_NE(c, nullptr) << n.row << "," << n.column;
        EXPECT_FALSE(c->isString) << n.row << "," << n.column;
        EXPECT_EQ(c->value, n.value) << n.row << "," << n.column;
        EXPECT_EQ(c->numFormat, n.format) << n.row << "," << n.column;
    }
    // The nameplate 600/5.0 belongs here because a spreadsheet could not hold it as one number.
    // ASSERT guards the two lookups below, which use the pointer directly.
    for (const auto& [row, column] : {std::pair{1, 2}, {10, 2}, {18, 2}, {25, 2}, {30, 3}}) {
        ASSERT_NE(wb.cell(row, column), nullptr);
        EXPECT_TRUE(wb.cell(row, column)->isString) << row << "," << column;
        EXPECT_EQ(wb.cell(row, column)->numFormat, "General");
    }
}

// The report block has one row more than the manual one, Winding Res, so everything from Phase
// Angle on stands one row lower. The summary follows below the note pad and an empty row: heads in
// row 91, the single test in row 92.
TEST_F(WorkbookExport, ReportWorkbookOfOneVersion1Test) {
    luTest r = record(1);
    r.tests[0].uTestType |= 2;
    // The value is in milliohms; from 1000 up it is shown in ohms, so 2500 becomes "2.50 ohms".
    r.tests[0].fWindingRes = 2500;
    const WorkbookReader wb = report(r);
    check(wb, kHeader);
    check(wb, {
                  {16, 1, "TEST #"},
                  {16, 2, "1"},
                  {29, 1, "Ex I[Amps]"},
                  {30, 1, "Winding Res"},
                  {30, 2, "2.50 ohms"},
                  {31, 1, "Phase Angle"},
                  {31, 2, "0.25"},
                  {31, 3, "In Phase"},
                  {33, 1, "DATA POINTS"},
                  {33, 4, "Z(OHM)"},
                  // First stored point first.
                  {34, 1, "1"},
                  {34, 2, "0.0100"},
                  {34, 3, "10.00"},
                  {34, 4, "1000.00"},
                  {65, 1, "32"},
                  {65, 2, "0.0000"},
                  {65, 3, "0.00"},
                  {65, 4, ""},
                  {67, 1, "GRAPH POINTS"},
                  {68, 1, "1"},
                  {68, 2, "0.0200"},
                  {88, 1, "21"},
                  {88, 2, ""},
                  {89, 1, "NOTE PAD:"},
                  {89, 2, "pad text"},
                  {91, 1, "Test"},
                  {91, 2, ""},
                  {91, 3, "Tap"},
                  {91, 4, "IEEE30"},
                  {91, 5, "IEEE45"},
                  {91, 6, "IEC 10/50"},
                  {91, 7, "NP-Ratio"},
                  {91, 8, "M-Ratio"},
                  {91, 9, "% Error"},
                  {91, 10, "Phase Angle"},
                  {91, 11, "Test Note"},
                  {92, 1, "1"},
                  {92, 3, "X1-X2"},
                  {92, 4, "101.250"},
                  {92, 5, "95.500"},
                  {92, 6, "110.000"},
                  {92, 7, "600/5.0"},
                  {92, 8, "119.400"},
                  {92, 9, "0.5000"},
                  {92, 10, "0.25\xC2\xB0 In Phase"},
                  {92, 11, "note 1"},
              });
    for (int row : {15, 32, 66, 90})
        EXPECT_TRUE(rowEmpty(wb, row)) << row;
    EXPECT_EQ(lastRow(wb), 92);
    // Every written cell is text, the formatted empty ones included.
    int empties = 0;
    for (const auto& [at, cell] : wb.cells()) {
        EXPECT_EQ(cell.numFormat, "@") << at.first << "," << at.second;
        if (cell.hasValue)
            EXPECT_TRUE(cell.isString) << at.first << "," << at.second;
        else
            ++empties;
    }
    EXPECT_GT(empties, 0);
}

// Only the first test gets the extra sections, so the start of the second block shows how much
// room they take. Without them it starts at 16 + 73 = 89. The burden section adds 9 rows (98),
// insulation adds 5 (94), and both together add 14 (103), each count including the empty row that
// ends the section.
TEST_F(WorkbookExport, BlocksFollowEachOtherAfterBurdenAndInsulation) {
    const struct { int bits, secondRow; } cases[] = {{0, 89}, {8, 98}, {16, 94}, {8 | 16, 103}};
    for (const auto& c : cases) {
        luTest r = record(2);
        r.tests[0].uTestType |= c.bits;
        // The fraction of the requested current is cut off, not rounded: 5.9 must give the heading
        // "5 AMP". The requested voltage 1000.7 likewise gives "1000V".
        r.X400fBurdenReqCur = 5.9;
        r.X400fBurdenMeasCur = 5.01;
        r.X400fBurdenTestVtg = 2.5;
        r.X400fBurdenPhase = 12.346;
        r.X400fBurdenZ = 0.5;
        r.X400fBurdenMeasVA = 12.525;
        r.X400fBurdenCosPhi = 0.8;
        r.X400fMeggerReqV = 1000.7;
        // Halfway between two tenths and exact in binary, so formatting with one decimal rounds to
        // the even digit, 1001.2.
        r.X400fMeggerMeasV = 1001.25;
        r.X400fMeggerL = 0.5;
        // Above 1000 the resistance is shown as the limit ">1,000" instead of the number.
        r.X400fMeggerOhms = 1000.5;
        const WorkbookReader wb = manual(r);
        SCOPED_TRACE(c.bits);
        check(wb,
              {{c.secondRow, 1, "TEST #"}, {c.secondRow, 2, "2"}, {c.secondRow + 2, 2, "X1-X3"}});
        EXPECT_TRUE(rowEmpty(wb, c.secondRow - 1));
        // The last block is 72 rows long and the note pad takes the row right after it, where
        // another block would have had its empty row.
        EXPECT_EQ(wb.text(c.secondRow + 72, 1), "TEST NOTE PAD:");
        if (c.bits & 8)
            check(wb, {{89, 1, "BURDEN TEST RESULTS"},
                       {91, 1, "5 AMP BURDEN TEST"},
                       {92, 1, "MEASURED CURRENT:"},
                       {92, 2, "5.010 A"},
                       {93, 1, "MEASURED VOLTAGE:"},
                       {93, 2, "2.500 V,  12.35 DEG"},
                       {94, 1, "IMPEDANCE    (Z):"},
                       {94, 2, "0.500 OHMS"},
                       {95, 1, "BURDEN:"},
                       {95, 2, "12.525 VA"},
                       {96, 1, "POWER FACTOR:"},
                       {96, 2, "0.800"}});
        if (c.bits & 8) {
            EXPECT_TRUE(rowEmpty(wb, 90));
        }
        if (c.bits & 16) {
            // With both bits set, insulation stands after the burden section and its closing empty
            // row, at 98; alone it takes the burden section's place at 89.
            const int h = c.bits & 8 ? 98 : 89;
            check(wb, {{h, 1, "1000V INSULATION RES TEST RESULTS"},
                       {h + 1, 2, "1001.2 V"},
                       {h + 2, 2, "0.5 MICRO-AMPS"},
                       {h + 3, 1, "RESISTANCE:"},
                       {h + 3, 2, ">1,000 MEG-OHMS"}});
        }
    }
}

// One record, one test per case on its own tap, so each case has its own block and summary row.
TEST_F(WorkbookExport, DerivedTextsInBlocksAndSummary) {
    // Each row mixes edge cases. A ratio equal to the nameplate (120 for 600/5) gives the error
    // "N/A", a zero denominator an empty one, and 80.5 against 400/5 = 80 gives 0.6250. A phase of
    // 100 is neither in nor out of phase, and 500 is not shown at all. Winding resistance changes
    // from milliohms to ohms at 1000, with 999.5 just below.
    const struct {
        int num;
        double den, ratio, phase;
        int bits;
        double milliohms;
        std::string npRatio, error, summaryRatio, phaseText, polarity, summaryPhase, winding;
    } cases[] = {
        {600, 5, 120, 180, 4, 0, "600/5.0", "N/A", "600/5.0", "180.00", "Out of Phase",
         "180.00\xC2\xB0 Out of Phase", "N/A"},
        {600, 0, 120, -175, 2, 250, "600/0.0", "", "600/0.0", "-175.00", "Out of Phase",
         "-175.00\xC2\xB0 Out of Phase", "250.00 mill-ohms"},
        {0, 5, 120, 100, 2, 1000, "0/5.0", "N/A", "N/A", "100.00", "N/A", "100.00\xC2\xB0 ",
         "1.00 ohms"},
        {400, 5, 80.5, 500, 2 | 4, 999.5, "400/5.0", "0.6250", "400/5.0", "N/A", "N/A", "N/A",
         "999.50 mill-ohms"},
    };
    const int count = static_cast<int>(std::size(cases));
    luTest r = record(count);
    for (int i = 0; i < count; ++i) {
        TestResult& t = r.tests[static_cast<std::size_t>(i)];
        t.nNamePlateNum = cases[i].num;
        t.fNamePlateDen = cases[i].den;
        t.fTestRatio = cases[i].ratio;
        t.fTestPhase = cases[i].phase;
        t.uTestType = cases[i].bits;
        t.fWindingRes = cases[i].milliohms;
    }
    const WorkbookReader m = manual(r);
    const WorkbookReader rep = report(r);
    // A report block and its empty row take 74 rows from row 16, and after the last block the note
    // pad takes the empty row's place. Four tests give 15 + 74 * 4 = 311.
    const int notePad = 15 + 74 * count;
    // Every summary row below is counted from here, so the test stops if the note pad stands
    // elsewhere.
    ASSERT_EQ(rep.text(notePad, 1), "NOTE PAD:");
    const int summaryRow = notePad + 2; // the heads, below an empty row
    for (int i = 0; i < count; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        // The manual block repeats after 73 rows and the report block after 74. From the phase
        // angle on, the report offsets are therefore one higher as well.
        const int R = 16 + 73 * i, Rr = 16 + 74 * i;
        check(m, {{R + 9, 2, c.npRatio},
                  {R + 11, 2, c.error},
                  {R + 14, 2, c.phaseText},
                  {R + 14, 3, c.polarity}});
        check(rep, {{Rr, 2, std::to_string(i + 1)},
                    {Rr + 9, 2, c.npRatio},
                    {Rr + 11, 2, c.error},
                    {Rr + 14, 2, c.winding},
                    {Rr + 15, 2, c.phaseText},
                    {Rr + 15, 3, c.polarity},
                    {summaryRow + 1 + i, 7, c.summaryRatio},
                    {summaryRow + 1 + i, 9, c.error},
                    {summaryRow + 1 + i, 10, c.summaryPhase}});
    }
}

// The report walks the tap order and takes the first test found for each tap; a repeated tap waits
// until the ordered tests are done. Blocks start at 16, 90 and 164, and the summary rows 240 to
// 242 must have the same order as the blocks.
TEST_F(WorkbookExport, ReportListsTestsInTapOrderThenTheOthers) {
    luTest r = record(3);
    r.tests[0].nTapConnection = 5; // X2-X3
    r.tests[1].nTapConnection = 1; // X1-X2
    r.tests[2].nTapConnection = 1; // a second X1-X2: after the ordered ones
    r.tests[1].szTestNote = "first on X1-X2";
    r.tests[2].szTestNote = "second on X1-X2";
    // In tap order, each test by the record's own number.
    const WorkbookReader wb = report(r);
    check(wb, {{16, 1, "TEST #"},
               {16, 2, "2"},
               {17, 2, "first on X1-X2"},
               {18, 2, "X1-X2"},
               {90, 1, "TEST #"},
               {90, 2, "1"},
               {92, 2, "X2-X3"},
               {164, 1, "TEST #"},
               {164, 2, "3"},
               {165, 2, "second on X1-X2"},
               {237, 1, "NOTE PAD:"},
               {240, 1, "2"},
               {240, 3, "X1-X2"},
               {241, 1, "1"},
               {241, 3, "X2-X3"},
               {242, 1, "3"},
               {242, 3, "X1-X2"},
               {4, 2, "3"}});
    EXPECT_EQ(lastRow(wb), 242);
    // The manual workbook keeps every test in stored order.
    const WorkbookReader m = manual(r);
    check(m, {{16, 2, "1"},
              {18, 2, "X2-X3"},
              {89, 2, "2"},
              {162, 2, "3"},
              {164, 2, "X1-X2"},
              {234, 1, "TEST NOTE PAD:"}});
}

// Two tests put the note pad at row 163, the summary heads at 165 and the summary rows at 166 and
// 167. That leaves row 168 empty and places the summary image at 169.
TEST_F(WorkbookExport, ReportPlacesTestImagesSwatchesAndTheSummaryImage) {
    luTest r = record(2);
    const std::string test1 = dir.file("T7 - Test1.bmp"), test2 = dir.file("T7 - Test2.bmp");
    ASSERT_TRUE(writeFileAtomic(test1, test::tinyBmp(40, 40, 11)));
    ASSERT_TRUE(writeFileAtomic(test2, test::tinyBmp(40, 40, 12)));
    r.tests[0].szTestImageFile = test1;
    r.tests[1].szTestImageFile = test2;
    r.imagefile = dir.file("T7 - Test Summary.bmp");
    ASSERT_TRUE(writeFileAtomic(r.imagefile, test::tinyBmp(60, 60, 13)));
    swatch(1);
    // TestColor2.bmp is missing: reported, and the rest is written.
    const WorkbookReader wb = report(r);
    ASSERT_TRUE(wb.ok()) << wb.error();

    const struct {
        int row, column;
        test::Rgb8Image image;
    } expected[] = {
        {17, 6, test::testPattern(40, 40, 11)}, // column F, row R + 1
        {91, 6, test::testPattern(40, 40, 12)},
        {166, 2, test::testPattern(8, 4, 1)},    // the swatch of position 1
        {169, 2, test::testPattern(60, 60, 13)}, // one row left empty below the last summary row
    };
    // The pictures are compared by index, so their order matters too: test images, then swatches,
    // then the summary image. The ASSERT keeps the loop from reading past a shorter list.
    ASSERT_EQ(wb.pictures().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& p = wb.pictures()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.row, expected[i].row);
        EXPECT_EQ(p.column, expected[i].column);
        EXPECT_EQ(test::decodePng(p.media), expected[i].image);
    }
    EXPECT_EQ(wb.pictures()[0].cx, 26 * 9525LL); // 40 pixels at 0.65
    EXPECT_EQ(wb.text(167, 1), "2");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "Cannot place the picture " + dir.file("TestColor2.bmp") +
                  ": the file cannot be read or is not a PNG, JPEG, GIF or BMP image.");
}

// The page images this run drew go into the workbook from memory, as the same PNG their
// files would give; the files are not read again.
TEST_F(WorkbookExport, DrawnPageImagesAreTakenFromMemory) {
    luTest r = record(1);
    r.tests[0].szTestImageFile = dir.file("T7 - Test1.bmp");
    r.imagefile = dir.file("T7 - Test Summary.bmp");
    // Builds an indexed picture in which the stripes use every palette entry: x / 3 + y runs from
    // 0 to 45, and the remainder keeps each index inside the palette, for 40 colours as well as
    // for 7.
    const auto picture = [](int colours) {
        Picture p;
        p.width = 50;
        p.height = 30;
        for (int i = 0; i < colours; ++i)
            p.palette.push_back(static_cast<std::uint32_t>(0xFFFFFF - i * 0x030507));
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                p.indices.push_back(static_cast<std::uint8_t>((x / 3 + y) % colours));
        return p;
    };
    const std::vector<DrawnPicture> drawn = {{r.tests[0].szTestImageFile, picture(40)},
                                             {r.imagefile, picture(7)}};
    for (const DrawnPicture& d : drawn) {
        ASSERT_TRUE(writeFileAtomic(d.path, encodeBmp(d.picture)));
        // Shows first that the route through a BMP file and the direct route give the same bytes.
        // Without that, the comparison of the pictures at the end would not show that drawing in
        // memory leaves the workbook unchanged.
        EXPECT_EQ(bmpToPng(*readWholeFile(d.path)), encodePng(d.picture)) << d.path;
    }
    // What is on disk now is not what was drawn: the workbook must show the drawn pictures.
    ASSERT_TRUE(writeFileAtomic(r.tests[0].szTestImageFile, test::tinyBmp(40, 40, 11)));
    ASSERT_TRUE(std::filesystem::remove(r.imagefile));
    // Provides the one swatch the report needs, so that the final check for no messages speaks
    // only about the two page images.
    swatch(1);
    const std::string path = dir.file("drawn.xlsx");
    ASSERT_TRUE(ExportWorkbookReport(r, path, dir.path().string(), ui, drawn));
    const WorkbookReader wb(path);
    ASSERT_TRUE(wb.ok()) << wb.error();
    ASSERT_EQ(wb.pictures().size(), 3u); // test image, swatch, summary image
    EXPECT_EQ(wb.pictures()[0].media, encodePng(drawn[0].picture));
    EXPECT_EQ(wb.pictures()[2].media, encodePng(drawn[1].picture));
    EXPECT_TRUE(ui.messages.empty());
}

// Device version 2 has 64 data points instead of 32, so all rows after the data move down by 32:
// the manual note pad goes from 88 to 120, the report's from 89 to 121. The last slot is filled to
// show the new end, with 400 / 2.5 = 160 ohms.
TEST_F(WorkbookExport, Version2RecordsHave64PointRows) {
    luTest r = record(1);
    r.deviceversion = 2;
    r.tests[0].dpAmps[63] = 2.5;
    r.tests[0].dpVolts[63] = 400;
    check(manual(r), {{32, 1, "DATA POINTS"},
                      {33, 2, "2.5000"},
                      {33, 4, "160.00"},
                      {96, 1, "64"},
                      {98, 1, "GRAPH POINTS"},
                      {120, 1, "TEST NOTE PAD:"}});
    check(report(r), {{97, 1, "64"},
                      {97, 2, "2.5000"},
                      {99, 1, "GRAPH POINTS"},
                      {121, 1, "NOTE PAD:"},
                      {123, 1, "Test"}});
}

// With no blocks the note pad moves up to row 15, directly below the header. The report still
// writes its summary heads in row 17, with no rows under them.
TEST_F(WorkbookExport, RecordWithoutTests) {
    luTest r = record(0);
    const WorkbookReader m = manual(r);
    check(m, {{4, 2, "0"}, {15, 1, "TEST NOTE PAD:"}, {15, 2, "pad text"}});
    EXPECT_EQ(lastRow(m), 15);
    const WorkbookReader rep = report(r);
    check(rep, {{15, 1, "NOTE PAD:"}, {17, 1, "Test"}, {17, 11, "Test Note"}});
    EXPECT_EQ(lastRow(rep), 17);
}

TEST_F(WorkbookExport, NumbersKeepTheirPointUnderADecimalCommaLocale) {
    // The locale object must outlive both exports and the reading, so it is declared first and
    // kept to the end of the test.
    test::DecimalCommaLocale comma;
    if (!comma.available()) GTEST_SKIP() << "no decimal-comma locale on this machine";
    const WorkbookReader wb = report(record(1));
    check(wb, {{19, 2, "101.250"}, {34, 2, "0.0100"}, {92, 10, "0.25\xC2\xB0 In Phase"}});
    const WorkbookReader m = manual(record(1));
    check(m, {{19, 2, "101.250"}, {64, 2, "0.0100"}});
    ASSERT_NE(m.cell(19, 2), nullptr);
    // The report cells are text, while this one is a number, so its stored form is checked too: a
    // comma here would make the file invalid for a spreadsheet.
    EXPECT_EQ(m.cell(19, 2)->value, "101.25");
}

TEST_F(WorkbookExport, AWorkbookThatCannotBeSavedIsReportedAndNothingIsWritten) {
    const std::string target = dir.file("missing-folder/out.xls");
    EXPECT_FALSE(ExportWorkbook(record(1), target, ui));
    EXPECT_FALSE(ExportWorkbookReport(record(1), dir.file("missing-folder/out.xlsx"),
                                      dir.path().string(), ui));
    // One message comes from the manual workbook and two from the report, because the missing
    // swatch does not end the export; the save is still tried and reported on its own.
    ASSERT_EQ(ui.messages.size(), 3u); // the report also misses its swatch TestColor1.bmp
    EXPECT_EQ(ui.messages[0].text, "Cannot save the workbook " + target +
                                       ": the file cannot be written: No such file or directory.");
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing-folder")));

    // A write that fails part way (as on a full disk) keeps the older workbook.
    ui.messages.clear();
    const std::string kept = dir.file("kept.xls");
    ASSERT_TRUE(writeFileAtomic(kept, "older workbook"));
    {
        // The limit holds only inside this block, so it is gone before the older file is read
        // back.
        test::FileSizeLimit limit(1000);
        EXPECT_FALSE(ExportWorkbook(record(1), kept, ui));
    }
    EXPECT_EQ(readWholeFile(kept).value_or(""), "older workbook");
    ASSERT_EQ(ui.messages.size(), 1u);
    // The size limit stops the workbook library's own scratch copy: the message gives the
    // system's reason, as for any failed write, not the library's zip error.
    EXPECT_EQ(ui.messages[0].text,
              "Cannot save the workbook " + kept + ": the file cannot be written: File too large.");
}

TEST_F(WorkbookExport, TwentyTestsHaveTwentySwatches) {
    const std::string path = dir.file("twenty.xlsx");
    // Twenty tests come from a device run without a plan: no tap codes, so every test is
    // listed in the order it was taken.
    luTest r = record(20);
    for (TestResult& t : r.tests)
        t.nTapConnection = 0;
    ASSERT_TRUE(ExportWorkbookReport(r, path, LUMO_RESOURCES_DIR, ui));
    const WorkbookReader wb(path);
    ASSERT_TRUE(wb.ok()) << wb.error();
    std::size_t swatches = 0;
    // Swatches stand in column 2 and test images in column 6. The summary image would be in column
    // 2 as well, but this record names none, so the count is of swatches alone.
    for (const auto& p : wb.pictures())
        swatches += p.column == 2;
    EXPECT_EQ(swatches, 20u);
    EXPECT_TRUE(ui.messages.empty());
}

} // namespace
} // namespace lumo
