/*
 * Draws report pages of made-up records on a recording canvas and checks the blocks on them:
 * results box, point tables, summary, error table, burden block, plan list and overlay data. A
 * test fills a record, builds a RecordReport from it, draws one page through test::drawPage and
 * looks up the recorded texts and lines. Expected positions are worked out from test::pageGeometry
 * or from the metrics recorded with a text, so they follow the font the page chose instead of
 * fixed pixels. The record must be complete before the report is built from it, and the canvas
 * must outlive the DrawOp pointers taken from it.
 */
#include "tests/report/ReportFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lumo {
namespace {

const Rect kR{0, 0, 1400, 1000};

// Returns one string per text call, in drawing order. A block drawn in a single call stays one
// string with its line breaks inside, so it must be searched by its beginning or with find.
std::vector<std::string> texts(const RecordingCanvas& c) {
    std::vector<std::string> out;
    for (const DrawOp& op : c.ops())
        if (op.kind == DrawOp::Text || op.kind == DrawOp::TextOut) out.push_back(op.text);
    return out;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// rfind from position 0 can match at the very start and nowhere else, which makes it a prefix
// test.
bool anyStartsWith(const std::vector<std::string>& v, const std::string& s) {
    return std::any_of(v.begin(), v.end(),
                       [&](const std::string& t) { return t.rfind(s, 0) == 0; });
}

TEST(ResultsBox, TextsForRatioPhaseAndWindingResistance) {
    // The nameplate gives 1200 / 5 = 240, so a measured 241.2 is 1.2 / 240 = 0.5 % high. A phase
    // near 0 reads as in phase, one near 180 as out of phase, 90 as neither, and 361 as no valid
    // angle. Winding resistance is held in milliohms: 1500 is shown as 1.50 ohms, 500 stays in
    // milliohms.
    const struct {
        const char* name;
        int num;
        double den, ratio, phase, winding;
        int type;
        std::vector<std::string> present, absent;
        std::string summaryPhase;
    } cases[] = {
        {"error",
         1200,
         5.0,
         241.2,
         -5,
         0,
         0,
         {"NP-RATIO: 1200/5.0", "M-RATIO: 241.200", "% ERROR: 0.500", "Phase Angle:-5.00",
          "In Phase"},
         {"Winding Res:"},
         "-5.00\u00B0 [In \u00D8]"},
        {"no denominator",
         1200,
         0.0,
         241.2,
         175,
         0,
         0,
         {"Out of Phase"},
         {"% ERROR"},
         "175.00\u00B0 [Out \u00D8]"},
        {"no numerator",
         0,
         5.0,
         241.2,
         90,
         0,
         0,
         {"NP-RATIO: N/A", "% ERROR: N/A", "Phase Angle:90.00", "N/A"},
         {},
         "90.00\u00B0 "},
        {"exact ratio",
         1200,
         5.0,
         240.0,
         361,
         0,
         0,
         {"% ERROR: N/A", "Phase Angle: N/A"},
         {"In Phase", "Out of Phase"},
         "N/A"},
        {"ohms",
         1200,
         5.0,
         241.2,
         0,
         1500,
         kTestWindingRes,
         {"Winding Res: 1.50 ohms"},
         {},
         "0.00\u00B0 [In \u00D8]"},
        {"milliohms",
         1200,
         5.0,
         241.2,
         0,
         500,
         kTestWindingRes,
         {"Winding Res: 500.00 mill-ohms"},
         {},
         ""},
        {"no winding test", 1200, 5.0, 241.2, 0, 500, 0, {}, {"Winding Res:"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        luTest r = test::makeRecord(1);
        TestResult& t = r.tests[0];
        t.nNamePlateNum = c.num, t.fNamePlateDen = c.den, t.fTestRatio = c.ratio;
        t.fTestPhase = c.phase, t.fWindingRes = c.winding, t.uTestType = c.type;
        const RecordReport doc(r);
        const auto all = texts(test::drawPage(doc, 0, kR, false));
        // Wanted texts must match whole, unwanted ones are refused by their beginning, so "%
        // ERROR" rules out that label with whatever value follows it.
        for (const std::string& s : c.present)
            EXPECT_TRUE(contains(all, s)) << s;
        for (const std::string& s : c.absent)
            EXPECT_FALSE(anyStartsWith(all, s)) << s;
        // An empty summaryPhase means the case says nothing about the summary page, which is then
        // not drawn.
        if (!c.summaryPhase.empty()) {
            const auto summary =
                texts(test::drawPage(doc, test::pageOfKind(doc, kPageSummary), kR, false));
            EXPECT_TRUE(contains(summary, c.summaryPhase)) << c.summaryPhase;
            // The summary shows 0.500 % just where an error can be worked out: both nameplate
            // figures are non-zero and the ratio is 241.2. The exact ratio of 240 must not show
            // it.
            EXPECT_EQ(anyStartsWith(summary, "0.500 %"),
                      c.den != 0 && c.ratio == 241.2 && c.num != 0);
        }
    }
}

TEST(ResultsBox, GridAndCellPositions) {
    const RecordReport doc(test::makeRecord(1));
    const RecordingCanvas c = test::drawPage(doc, 0, kR, false);
    const test::PageGeometry g = test::pageGeometry(c, kR, false);
    for (int k = 1; k <= 3; ++k)
        EXPECT_TRUE(test::hasLine(c, g.I.left, g.S + k * g.rowH, g.I.right, g.S + k * g.rowH));
    for (int k = 1; k <= 4; ++k)
        EXPECT_TRUE(test::hasLine(c, g.I.left + k * g.colW, g.S, g.I.left + k * g.colW, g.B));
    // The fifth column rule stops one row above the bottom of the box, unlike the four before it,
    // so the bottom row is not divided there.
    EXPECT_TRUE(test::hasLine(c, g.I.left + 5 * g.colW, g.S, g.I.left + 5 * g.colW, g.B - g.rowH));
    const DrawOp* ikp = c.firstTextStartingWith("Ikp[Amps]:");
    const DrawOp* exv = c.firstTextStartingWith("Ex V[Volts]:");
    ASSERT_TRUE(ikp && exv);
    // Ikp stands in the first column of the third row, Ex V in the fifth column of the first row.
    // Both are set in by one character width and a quarter of a text line.
    EXPECT_EQ(ikp->rect.left, g.I.left + g.cw);
    EXPECT_EQ(ikp->rect.top, g.S + g.th / 4 + 2 * g.rowH);
    EXPECT_EQ(exv->rect.left, g.I.left + g.cw + 4 * g.colW);
    EXPECT_EQ(exv->rect.top, g.S + g.th / 4);
}

// Twenty listed points in slots 0..4 and 6..20 (slot 5 empty) and graph points 0..13.
luTest pointRecord() {
    // The value is tied to the slot: slot s holds 0.01(s + 1) A and 10(s + 1) V, so a row on the
    // page tells which slot it came from. The arrays are cleared first, so that no point of the
    // fixture is left in slot 5 or above slot 20.
    luTest r = test::makeRecord(1);
    TestResult& t = r.tests[0];
    t.dpAmps.fill(0);
    t.dpVolts.fill(0);
    for (int s = 0; s <= 20; ++s) {
        if (s == 5) continue;
        t.dpAmps[static_cast<std::size_t>(s)] = 0.01 * (s + 1);
        t.dpVolts[static_cast<std::size_t>(s)] = 10.0 * (s + 1);
    }
    for (auto& gp : t.graphPoints)
        gp = {};
    // Fourteen points are more than one column of the graph table takes, which brings its second
    // column into play.
    for (int s = 0; s < 14; ++s)
        t.graphPoints[static_cast<std::size_t>(s)] = {0.01 * (s + 1), 5.0 * (s + 1), 0};
    t.graphPoints[3].gpAmps = 0; // listed, with an empty impedance
    return r;
}

// The same record is drawn alone and laid over itself, since the two pages place the tables
// differently: the first column of data points ends at row 16 on the single page and at row 15 on
// the overlay page.
TEST(PointTables, RowsNumberAcrossSkippedSlotsAndBreakIntoColumns) {
    const luTest r = pointRecord();
    const RecordReport single(r), overlay(r, r);
    const struct {
        const RecordReport* doc;
        int page;
        int firstColumnRows;
    } cases[] = {{&single, 0, 16}, {&overlay, 1, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstColumnRows);
        const RecordingCanvas canvas = test::drawPage(*c.doc, c.page, kR, false);
        const test::PageGeometry g = test::pageGeometry(canvas, kR, false);
        const bool overlayPage = c.doc == &overlay;
        // On the single page the tables begin at 55 % of the frame's right edge, on the overlay
        // page at the frame's left edge.
        const int x = overlayPage ? g.I.left : g.I.right * 55 / 100;
        EXPECT_TRUE(test::hasLine(canvas, x, g.B, x, g.I.bottom));
        const DrawOp* title = canvas.firstTextStartingWith("CT DATA POINTS");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->rect.left, x + g.cw);
        EXPECT_EQ(title->rect.top, g.B + g.th / 2);
        const int Hy = title->rect.top + g.th;
        // The table font is 90 % of the line height and its characters 53 % of that, rounded by
        // the added 50. With th = 20 this is (18 x 53 + 50) / 100 = 10, where plain integer
        // division would give 9.
        const int scw = (g.th * 90 / 100 * 53 + 50) / 100;
        EXPECT_EQ(title->font.cellHeight, g.th * 90 / 100);

        // Slot 6 holds 0.07 A and 70 V, hence 1000 ohms. Slot 4 is row 5, and with slot 5 passed
        // over the next row printed is 6.
        const DrawOp* row6 = canvas.firstTextStartingWith("6      0.0700  70.00   1000.00");
        ASSERT_NE(row6, nullptr) << "slot 6 takes row 6 after the empty slot 5";
        // Rows 15 to 17 exist in the data point table alone, as the graph points end at 14, so the
        // row number with its space finds the right text.
        const DrawOp* lastInFirst =
            canvas.firstTextStartingWith(std::to_string(c.firstColumnRows) + " ");
        const DrawOp* firstInSecond =
            canvas.firstTextStartingWith(std::to_string(c.firstColumnRows + 1) + " ");
        ASSERT_TRUE(lastInFirst && firstInSecond);
        EXPECT_EQ(lastInFirst->rect.left, x + g.cw);
        EXPECT_EQ(lastInFirst->rect.top, Hy + c.firstColumnRows * g.th);
        // The second column starts 36 table characters further right, at the same height as row 1
        // of the first.
        EXPECT_EQ(firstInSecond->rect.left, x + g.cw + 36 * scw);
        EXPECT_EQ(firstInSecond->rect.top, Hy + g.th);
        const std::size_t tables = overlayPage ? 2 : 1; // the overlay page shows both records
        EXPECT_EQ(canvas.textsContaining("POINT  CUR(A)").size(), 4 * tables); // two a table
        EXPECT_EQ(canvas.textsContaining("0.2100").size(), tables);            // slot 20, row 20

        const DrawOp* gtitle = canvas.firstTextStartingWith("GRAPH POINTS");
        ASSERT_NE(gtitle, nullptr);
        if (overlayPage) {
            // At 69 % of the frame, in a page font small enough for its second column to end
            // inside the frame.
            EXPECT_EQ(gtitle->rect.left, g.I.right * 69 / 100);
            EXPECT_LT(g.th, 960 / 60);
            EXPECT_EQ(gtitle->rect.top, g.B + g.th / 2);
        } else {
            // Here the graph points stand below the data points at the same left edge: a rule 20
            // lines under the results box, then the title one line further down.
            EXPECT_EQ(gtitle->rect.left, x + g.cw);
            EXPECT_EQ(gtitle->rect.top, g.B + 21 * g.th);
            EXPECT_TRUE(test::hasLine(canvas, x, g.B + 20 * g.th, g.I.right, g.B + 20 * g.th));
        }
        const int Hy2 = gtitle->rect.top + g.th;
        const DrawOp* g4 = canvas.firstTextStartingWith("4      0.0000  20.00   ");
        ASSERT_NE(g4, nullptr);
        // With no current there is no impedance to work out. Its place is filled with spaces, so
        // the row keeps its width.
        EXPECT_EQ(g4->text, "4      0.0000  20.00          ");
        const DrawOp* g11 = canvas.firstTextStartingWith("11     0.1100");
        const DrawOp* g12 = canvas.firstTextStartingWith("12     0.1200");
        ASSERT_TRUE(g11 && g12);
        // Eleven graph points fill the first column. The twelfth goes back up to the first row, 29
        // page characters to the right.
        EXPECT_EQ(g11->rect.top, Hy2 + 11 * g.th);
        EXPECT_EQ(g12->rect.left, gtitle->rect.left + 29 * g.cw);
        EXPECT_EQ(g12->rect.top, Hy2 + g.th);
        EXPECT_LE(g12->lines[0].right, g.I.right);
    }
}

// Traced through the order: X1-X3 is test 2, X4-X5 matches no test, X1-X2 is test 1, and the
// second X1-X3 is already listed. Test 3 on X2-X3 is left over and comes last, giving 2, 1, 3.
TEST(SummaryTable, RowsInPlanOrderListEachTestOnce) {
    luTest r = test::makeRecord(3); // X1-X2, X1-X3, X1-X4
    r.tests[2].nTapConnection = 5;  // X2-X3: named by no tap order entry
    r.hasPlan = 1;
    // A short order, naming a tap twice and a tap no test has: its last name comes round
    // for the seven positions after it, and must not list its test again.
    r.taporder = "X1-X3,X4-X5,X1-X2,X1-X3";
    const RecordReport doc(r);
    const RecordingCanvas c = test::drawPage(doc, test::pageOfKind(doc, kPageSummary), kR, false);
    const test::PageGeometry g = test::pageGeometry(c, kR, false);
    const int x0 = g.I.left + g.cw / 2;
    const int headTop = g.S + g.th / 4;
    // Four grid lines for three tests, and the column rules.
    for (int j = 1; j <= 4; ++j)
        EXPECT_TRUE(test::hasLine(c, g.I.left, g.S + j * g.rowH, g.I.right, g.S + j * g.rowH));
    // A fifth line would mean a row too many, such as a test listed twice or an empty row for
    // X4-X5.
    EXPECT_FALSE(test::hasLine(c, g.I.left, g.S + 5 * g.rowH, g.I.right, g.S + 5 * g.rowH));
    EXPECT_TRUE(test::hasLine(c, x0 + 5 * g.cw - g.cw / 2, g.S, x0 + 5 * g.cw - g.cw / 2,
                              g.S + 4 * g.rowH));
    // The texts of one column, top to bottom.
    auto column = [&g](const RecordingCanvas& rc, int left) {
        std::vector<std::pair<int, std::string>> out;
        // A column is known by the exact left edge of its texts. The test on the top leaves out
        // header texts above the table that happen to start at the same x.
        for (const DrawOp& op : rc.ofKind(DrawOp::Text))
            if (op.rect.left == left && op.rect.top > g.S) out.emplace_back(op.rect.top, op.text);
        return out;
    };
    const int tapX = x0 + 5 * g.cw + g.cw / 2;
    using Column = std::vector<std::pair<int, std::string>>;
    // Each row is called by its test's own number, as every page and export calls it.
    EXPECT_EQ(column(c, x0), (Column{{headTop, "Test"},
                                     {headTop + g.rowH, "2"},
                                     {headTop + 2 * g.rowH, "1"},
                                     {headTop + 3 * g.rowH, "3"}}));
    // The test on a tap the order does not name follows the ordered ones.
    EXPECT_EQ(column(c, tapX), (Column{{headTop + g.rowH, "X1-X3"},
                                       {headTop + 2 * g.rowH, "X1-X2"},
                                       {headTop + 3 * g.rowH, "X2-X3"}}));

    // Legacy records still get their three rows, but with an empty text in the tap column.
    r.isLegacyText = 1; // stored order, no tap names
    const RecordReport legacy(r);
    const RecordingCanvas lc =
        test::drawPage(legacy, test::pageOfKind(legacy, kPageSummary), kR, false);
    EXPECT_EQ(
        column(lc, tapX),
        (Column{{headTop + g.rowH, ""}, {headTop + 2 * g.rowH, ""}, {headTop + 3 * g.rowH, ""}}));
}

TEST(ErrorTable, DeviceTextIsLaidOutCentredUnderItsTitle) {
    luTest r = test::makeRecord(1);
    // The device text carries a table number after both titles. The expected text below has lost
    // the "#01" but keeps the space before it, gains carriage returns that set the two tables
    // apart, and ends with the note explaining the asterisk.
    r.tests[0].szBurdenTable =
        "BURDEN TABLE #01\r\nVA/COS 0.8\r\n2.5 0.12*\r\nPHASE ERROR TABLE #01\r\n2.5 3.1\r\n";
    const RecordReport doc(r);
    const RecordingCanvas c =
        test::drawPage(doc, test::pageOfKind(doc, kPageErrorTable), kR, false);
    const test::PageGeometry g = test::pageGeometry(c, kR, false);
    const int x = g.I.right * 60 / 100;
    EXPECT_TRUE(test::hasLine(c, x, g.B, x, g.I.bottom));
    const DrawOp* title = c.firstTextStartingWith("CURRENT RATIO ERROR TABLE");
    ASSERT_NE(title, nullptr);
    // The title is centred in a rectangle that ends five characters short of the frame, so its
    // centre lies left of the middle of the area beside the rule.
    EXPECT_EQ(title->rect, (Rect{x, g.B + 3 * g.th, g.I.right - 5 * g.cw, g.I.bottom}));
    EXPECT_EQ(title->flags, kTextCenter);
    const DrawOp* table = c.firstTextStartingWith("BURDEN TABLE");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->text,
              "BURDEN TABLE \r\n\rVA/COS 0.8\r\n2.5 0.12*\r\n\r\rPHASE ERROR TABLE \r\n2.5 3.1\r\n"
              "\rNote: \"*\" Estimated value");
    EXPECT_EQ(table->rect.top, g.B + 5 * g.th);
    EXPECT_EQ(table->flags, kTextCenter);
}

TEST(BurdenBlock, StackedFormLinesAndSeparators) {
    // The combined block is as long as its parts: 12 + 5 = 17 lines. A separator is expected
    // wherever there is a burden result, with or without insulation below it.
    const struct {
        int bits;
        bool separator;
        int textLines; // lines from the block top to its bottom line, in th
    } cases[] = {{kTestBurden, true, 12},
                 {kTestInsulation, false, 5},
                 {kTestBurden | kTestInsulation, true, 17}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.bits);
        luTest r = test::makeRecord(1);
        r.tests[0].uTestType = cs.bits;
        // The current of 5.7 tells cutting off from rounding: the heading must read 5 AMP, not 6.
        r.X400fBurdenReqCur = 5.7, r.X400fBurdenPhase = 12.5, r.X400fMeggerReqV = 1000;
        // Exactly 1000 megohms is still printed as a figure. The summary test below uses 25000,
        // which is shown as >1,000.
        r.X400fMeggerOhms = 1000;
        const RecordReport doc(r);
        const RecordingCanvas c =
            test::drawPage(doc, test::pageOfKind(doc, kPageBurden), kR, false);
        const test::PageGeometry g = test::pageGeometry(c, kR, false);
        const int x = g.I.left + 4 * g.colW, top = g.B + g.rowH;
        // The bottom rule lies one and a half lines under the text: 13.5, 6.5 or 18.5 lines below
        // the block's top. The separator is looked for at 10.5 lines in all three cases, so its
        // absence is checked at the same place.
        const int Y = top + cs.textLines * g.th + g.th + g.th / 2;
        EXPECT_TRUE(test::hasLine(c, x, g.B, x, Y));
        EXPECT_TRUE(test::hasLine(c, x, Y, g.I.right, Y));
        const int Ysep = top + 8 * g.th + g.th / 2 + 2 * g.th;
        EXPECT_EQ(test::hasLine(c, x, Ysep, g.I.right, Ysep), cs.separator);
        // Both results are drawn in one text call that begins with the burden part when there is
        // one, so the insulation part is searched for inside the same block.
        const DrawOp* block = c.firstTextStartingWith(cs.bits & kTestBurden ? "BURDEN TEST RESULTS"
                                                                            : "1000V INSULATION");
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->rect.left, x + 2 * g.cw);
        EXPECT_EQ(block->rect.top, top);
        if (cs.bits & kTestBurden) {
            EXPECT_NE(block->text.find("\r5 AMP BURDEN TEST\r"), std::string::npos);
            EXPECT_NE(block->text.find("POWER FACTOR:     0.00 \r\r\r\r"), std::string::npos);
        }
        if (cs.bits & kTestInsulation) {
            EXPECT_NE(block->text.find("RESISTANCE:   1000.00 MEG-OHMS\r"), std::string::npos);
        }
    }
}

TEST(BurdenBlock, OnTheSummaryBothResultsStayRightOfTheGraphInsideTheFrameWithoutOverlap) {
    // The test bits sit on the second of three tests, so the block must be found for a test other
    // than the first. The readings are long ones, to make the widest lines the block has to fit.
    luTest r = test::makeRecord(3);
    r.tests[1].uTestType = kTestBurden | kTestInsulation;
    r.X400fBurdenTestVtg = 123.456, r.X400fBurdenPhase = 45.67, r.X400fMeggerReqV = 5000;
    r.X400fMeggerOhms = 25000;
    const RecordReport doc(r);
    const int burdenChars = 39;     // "MEASURED VOLTAGE: 123.456 V,  45.67 DEG"
    const int insulationChars = 33; // "5000V INSULATION RES TEST RESULTS"
    // Wide enough for the two columns side by side, and a usual window where they stack.
    for (const Rect R : {Rect{0, 0, 2400, 1000}, Rect{0, 0, 1400, 1000}}) {
        SCOPED_TRACE(R.right);
        const bool wide = R.right == 2400;
        const RecordingCanvas c =
            test::drawPage(doc, test::pageOfKind(doc, kPageSummary), R, false);
        const test::PageGeometry g = test::pageGeometry(c, R, false);
        // One heading row and three test rows make the four rows of the table. The block starts
        // another row lower.
        const int tableBottom = g.S + 4 * g.rowH;
        const int top = tableBottom + g.rowH;
        Rect plot;
        // The graph's plot area is recognised by its look, a filled rectangle with a pen two wide
        // below the table. Its right edge is the limit the burden block must stay clear of.
        for (const DrawOp& op : c.ofKind(DrawOp::Rectangle))
            if (!op.nullBrush && op.penWidth == 2 && op.rect.top > tableBottom) plot = op.rect;
        const DrawOp* burden = c.firstTextStartingWith("BURDEN TEST RESULTS");
        ASSERT_NE(burden, nullptr);
        EXPECT_EQ(burden->rect.top, top);
        EXPECT_GT(burden->rect.left, plot.right);
        const DrawOp* note = c.firstTextStartingWith("Test Notepad");
        ASSERT_NE(note, nullptr);
        if (wide) {
            const DrawOp* insulation = c.firstTextStartingWith("5000V INSULATION RES TEST RESULTS");
            ASSERT_NE(insulation, nullptr);
            EXPECT_NE(insulation->text.find("RESISTANCE:   >1,000 MEG-OHMS"), std::string::npos);
            EXPECT_EQ(insulation->rect.top, top);
            // The insulation column must leave at least two characters free after the longest
            // burden line, counted in average character widths.
            EXPECT_GE(insulation->rect.left, burden->rect.left + (burdenChars + 2) * g.cw);
            EXPECT_LE(insulation->rect.left + insulationChars * g.cw, g.I.right);
            // Both rules come down from the table to the separator; the note pad follows.
            const int Ysep = top + 8 * g.th + g.th / 2 + 2 * g.th;
            for (const DrawOp* col : {burden, insulation})
                EXPECT_TRUE(test::hasLine(c, col->rect.left - 2 * g.cw, tableBottom,
                                          col->rect.left - 2 * g.cw, Ysep));
            EXPECT_EQ(note->rect.top, Ysep + 2 * g.th);
        } else {
            // On the narrower page both results share one text, insulation following burden after
            // a carriage return, so there is one rule instead of two. The note pad moves down to
            // follow the 17 stacked lines.
            EXPECT_NE(burden->text.find("\r5000V INSULATION RES TEST RESULTS\r"),
                      std::string::npos);
            EXPECT_LE(burden->rect.left + burdenChars * g.cw, g.I.right);
            const int x = burden->rect.left - 2 * g.cw;
            const int Y = top + 17 * g.th + g.th + g.th / 2;
            EXPECT_TRUE(test::hasLine(c, x, tableBottom, x, Y));
            EXPECT_EQ(note->rect.top, Y + 2 * g.th);
        }
    }
}

TEST(PlanList, KneeMarkerAndOneLinePerPlannedTest) {
    luTest r = test::makeRecord(2);
    r.hasPlan = 1;
    r.plan.nKneeType = 2;
    r.plan.nTests = 2;
    // The third figure picks the tap: 0 is X1-X2 and 9 is X4-X5. The 400.9 V of the second row
    // checks that the voltage is cut to 400 and not rounded up.
    r.plan.rows[0] = {1200, 5, 0, kTestRatio | kTestExcitation, 800, 5, "PHASE A"};
    r.plan.rows[1] = {600, 5, 9, kTestExcitation, 400.9, 5, ""};
    const RecordReport doc(r);
    const RecordingCanvas c = test::drawPage(doc, test::pageOfKind(doc, kPagePlan), kR, false);
    const test::PageGeometry g = test::pageGeometry(c, kR, false);
    const DrawOp* knee = c.firstTextStartingWith("Knee Point Marker: IEEE 45 Deg");
    ASSERT_NE(knee, nullptr);
    EXPECT_EQ(knee->rect.left, g.I.left + 2 * g.cw);
    EXPECT_EQ(knee->rect.top, g.S + g.th);
    const DrawOp* row1 = c.firstTextStartingWith("Test:  1");
    const DrawOp* row2 = c.firstTextStartingWith("Test:  2");
    ASSERT_TRUE(row1 && row2);
    // The type is padded to 19 characters, so voltage and notes stand under each other whatever
    // the combination: "Ratio,Excitation" takes three spaces and "Excitation" nine.
    EXPECT_EQ(
        row1->text,
        "Test:  1 X1-X2 1200 / 5.0  Type: Ratio,Excitation   Voltage: 800     Notes: PHASE A");
    EXPECT_EQ(row2->text,
              "Test:  2 X4-X5 600 / 5.0  Type: Excitation         Voltage: 400     Notes: ");
    EXPECT_EQ(row1->rect.top, g.S + 3 * g.th);
    EXPECT_EQ(row2->rect.top, g.S + 4 * g.th);
    EXPECT_TRUE(c.textsContaining("CT Excitation Plot").empty());
}

// The overlay data page sets both records' dates and knees side by side on one line, in
// their colours, between the first record's tables (all 32 points listed) and the line
// that divides the records; both knees by the first record's method.
TEST(OverlayDataPage, DatesAndKneesSideBySideAboveTheDivider) {
    luTest a = test::makeRecord(1);
    TestResult& ta = a.tests[0];
    for (int s = 0; s < 32; ++s) {
        ta.dpAmps[static_cast<std::size_t>(s)] = 0.01 * (s + 1);
        ta.dpVolts[static_cast<std::size_t>(s)] = 10.0 * (s + 1);
    }
    a.kneetype = 1;
    a.testdatetime = "03/11/24 14:02:00";
    ta.fKneeVtg30 = 145.2;
    ta.fKneeCur30 = 1.234;
    // The copy is taken once the points and knee of the first record are set, so both records list
    // the same 32 points and differ in date, method and knee figures alone.
    luTest b = a;
    b.kneetype = 2;
    b.testdatetime = "03/14/23 09:30:00";
    b.tests[0].fKneeVtg30 = 150.1;
    b.tests[0].fKneeCur30 = 1.2;
    // The second record's own method is 2, which would pick this 45 degree knee. The 999 would
    // then show up in its line, where 150.10 V by the 30 degree method is expected.
    b.tests[0].fKneeVtg45 = 999; // its own method is not the one compared
    const RecordReport overlay(a, b);

    for (const auto& [R, printing] :
         {std::pair{kR, false}, std::pair{Rect{0, 0, 3300, 2550}, true}}) {
        SCOPED_TRACE(printing ? "printed" : "screen");
        const RecordingCanvas c = test::drawPage(overlay, 1, R, printing);
        // The frame is worked out here as 20 units inside the page on all sides, on screen and in
        // print alike.
        const Rect I = {R.left + 20, R.top + 20, R.right - 20, R.bottom - 20};
        const DrawOp* first = c.firstTextStartingWith("TEST #1: ");
        const DrawOp* second = c.firstTextStartingWith("TEST #2: ");
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->text, "TEST #1: 03/11/24 14:02:00  IEEE 30 Deg KNEE: 145.20 V 1.2340 A");
        EXPECT_EQ(second->text, "TEST #2: 03/14/23 09:30:00  IEEE 30 Deg KNEE: 150.10 V 1.2000 A");
        EXPECT_EQ(first->textColour, (Colour{255, 0, 0}));
        EXPECT_EQ(second->textColour, (Colour{0, 0, 255}));
        EXPECT_EQ(second->rect.top, first->rect.top);
        const int cw = first->metrics.avgCharWidth, th = first->metrics.cellHeight;
        // The second record's line starts a fixed 72 average characters after the first. The
        // checks on the ink below show that the first line really ends before that and the second
        // inside the frame.
        EXPECT_EQ(second->rect.left, first->rect.left + 72 * cw);
        ASSERT_FALSE(first->lines.empty());
        EXPECT_LT(first->lines.front().right, second->rect.left) << "side by side, not over";
        ASSERT_FALSE(second->lines.empty());
        EXPECT_LE(second->lines.front().right, I.right);

        // Below everything the first record drew, above the dividing line.
        const int divider = I.top + I.height() / 2 - th / 2;
        EXPECT_TRUE(test::hasLine(c, I.left, divider, I.right, divider));
        EXPECT_LE(first->rect.top + th, divider);
        int above = 0;
        for (const DrawOp& op : c.ops()) {
            // Operations are walked in drawing order up to the first record's line itself, told by
            // its address, so the lowest bottom found belongs to texts drawn before it and not to
            // the second record's tables.
            if (&op == first) break;
            if (op.kind == DrawOp::Text)
                for (const Rect& line : op.lines)
                    above = std::max(above, line.bottom);
        }
        EXPECT_LE(above, first->rect.top);
    }
}

} // namespace
} // namespace lumo
