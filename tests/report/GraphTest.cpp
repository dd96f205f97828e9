/*
 * Checks where the excitation graph puts its marks, first as arithmetic on a GraphLayout and
 * clipSegment, then as drawing operations caught by a RecordingCanvas. Both axes are logarithmic,
 * so an expected pixel is the number of decades from the axis start times the width of a decade,
 * with the fraction dropped. The drawing tests pick curves out of the recording by pen width and
 * slant, and knee markers by the size of a filled box. A changed pen width or marker size
 * therefore also fails tests whose subject is something else.
 */
#include "report/GraphGeometry.h"
#include "report/PageTexts.h"
#include "report/Palette.h"
#include "tests/report/ReportFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace lumo {
namespace {

TEST(GraphGeometry, DecadeOfNinetyMapsThePartsExamplePoint) {
    GraphLayout g;
    g.plot = {100, 40, 460, 400};
    g.decade = 90;
    // The current axis starts at 0.001 A and the voltage axis at 1 V. 0.05 A is log10(50) = 1.699
    // decades, times 90 = 152.9, cut to 152; 300 V is 2.477 decades, 222.9, cut to 222. Rounding
    // to nearest would give 153 and 223. Voltage is subtracted because y grows downwards.
    const GraphPointXY p = mapGraphPoint(g, 0.05, 300);
    EXPECT_EQ(p.x, 100 + 152);
    EXPECT_EQ(p.y, 400 - 222);
    // Each offset is log10(n) * 90 with the fraction dropped: n = 2 gives 27.09 and 27, n = 3
    // gives 42.9 and 42, n = 9 gives 85.9 and 85.
    const int offsets[] = {27, 42, 54, 62, 70, 76, 81, 85};
    for (int n = 2; n <= 9; ++n)
        EXPECT_EQ(subDecadeOffset(n, 90), offsets[n - 2]) << n;
    // Curve points are raised to the plot's lower edges; damaged values do not overflow.
    EXPECT_EQ(mapCurvePoint(g, 0, 0.2).x, 100);
    EXPECT_EQ(mapCurvePoint(g, 0, 0.2).y, 400);
    // An infinite voltage lands on the bottom edge, like NaN or a value too small for the axis,
    // and not on the top edge as a merely large one might.
    const GraphPointXY damaged = mapCurvePoint(g, std::nan(""), HUGE_VAL);
    EXPECT_EQ(damaged.x, 100);
    EXPECT_EQ(damaged.y, 400);
}

// A 500-unit square on the screen: label font 500 / 35 = 14, so m = 14, P is 360 wide, D = 90.
const Rect kSquare{10, 10, 510, 510};

// Draws one graph into kSquare and hands back the recording. PrepareTest has to come first, since
// it gives the renderer the canvas, the record and the printing flag that DrawExcitationGraph
// takes no arguments for.
RecordingCanvas drawGraph(const luTest& r, int t, int summary, bool printing) {
    RecordingCanvas c;
    CDisplayTest renderer;
    renderer.PrepareTest(&c, r, printing, nullptr);
    renderer.DrawExcitationGraph(kSquare, t, summary);
    return c;
}

// Finds knee markers by shape: a filled square of exactly this side, 6 on the screen and 20 in
// print. The shaded plot is also a filled box, but far larger. The boxes keep their drawing order,
// which the colour checks rely on.
std::vector<DrawOp> filledBoxes(const RecordingCanvas& c, int side) {
    std::vector<DrawOp> out;
    for (const DrawOp& op : c.ofKind(DrawOp::Rectangle))
        if (!op.nullBrush && op.rect.width() == side && op.rect.height() == side) out.push_back(op);
    return out;
}

TEST(ExcitationGraph, FrameGridCurveAndKneeOnTheScreen) {
    luTest r;
    r.numtests = 1;
    r.setKneeType(1);
    TestResult& t = r.tests[0];
    // Slots 0 to 2 stay zero, so the curve starts at slot 3. The knee is given the same values as
    // slot 3 and must land on the curve's first point.
    t.dpAmps[3] = 0.05, t.dpVolts[3] = 300;
    t.dpAmps[4] = 0.1, t.dpVolts[4] = 400;
    t.fKneeCur30 = 0.05, t.fKneeVtg30 = 300;
    const RecordingCanvas c = drawGraph(r, 0, 0, false);

    // With m = 14 the plot leaves nine label units at the left and bottom and one at the top and
    // right: 10 + 126 = 136, 10 + 14 = 24, 510 - 14 = 496, 510 - 126 = 384.
    const Rect P{136, 24, 496, 384};
    const auto rects = c.ofKind(DrawOp::Rectangle);
    ASSERT_GE(rects.size(), 2u);
    EXPECT_EQ(rects[0].rect, P); // the shaded plot area
    EXPECT_EQ(rects[0].brush, kPlotShade);
    EXPECT_FALSE(rects[0].nullBrush);
    EXPECT_EQ(rects[1].rect, P); // its outline
    EXPECT_TRUE(rects[1].nullBrush);
    EXPECT_EQ(rects[1].penWidth, 2);
    // Samples one decade on each axis: the horizontal lines lie in the lowest voltage decade, the
    // vertical ones in the second current decade, hence the extra 90.
    for (int n : {27, 42, 54, 62, 70, 76, 81, 85}) {
        EXPECT_TRUE(test::hasLine(c, P.left, P.bottom - n, P.right, P.bottom - n)) << n;
        EXPECT_TRUE(test::hasLine(c, P.left + 90 + n, P.top, P.left + 90 + n, P.bottom)) << n;
    }
    // 0.1 A is two decades, 180 pixels; 400 V is 2.602 decades, 234 pixels.
    EXPECT_TRUE(test::hasLine(c, 136 + 152, 384 - 222, 136 + 180, 384 - 234)); // the curve
    const auto knees = filledBoxes(c, 6);
    ASSERT_EQ(knees.size(), 1u);
    EXPECT_EQ(knees[0].rect, (Rect{288 - 3, 162 - 3, 288 + 3, 162 + 3}));
    EXPECT_EQ(knees[0].brush, (Colour{0, 0, 0}));
    // Labels at their points, the "2000 V" label half a cell above its sub-decade line.
    const DrawOp* v100 = c.firstTextStartingWith(" 100 V");
    ASSERT_NE(v100, nullptr);
    EXPECT_EQ(v100->x1, 136 - 8 * 7);
    // 100 V is two decades up, 180 pixels; the further 7 is half of the 14-pixel cell, which
    // centres the label on its line.
    EXPECT_EQ(v100->y1, 384 - 180 - 7);
    const DrawOp* v2000 = c.firstTextStartingWith("2000 V");
    ASSERT_NE(v2000, nullptr);
    // 2000 V is three whole decades, 270, plus the sub-decade offset 27 for n = 2.
    EXPECT_EQ(v2000->y1, 384 - 270 - 27 - 7);
    const DrawOp* a10 = c.firstTextStartingWith("  10 A");
    ASSERT_NE(a10, nullptr);
    // 10 A is the end of the axis, four decades or 360 pixels from the left. The label starts 42
    // pixels before that edge.
    EXPECT_EQ(a10->x1, 136 + 360 - 42);
    EXPECT_EQ(a10->y1, 384 + 7);
}

TEST(ExcitationGraph, ZeroSlotsInsideTheCurveDropToTheLeftEdgeAndOutsideAreNotJoined) {
    luTest r;
    TestResult& t = r.tests[0];
    // Only slots 2 to 4 make up the curve. Were the empty slots before or after them joined too,
    // further slanted lines would run to the plot's corner and the count of two would fail.
    t.dpAmps[2] = 0.01, t.dpVolts[2] = 10;
    t.dpAmps[4] = 0.1, t.dpVolts[4] = 100; // slot 3 is empty
    t.dpVolts[40] = 500, t.dpAmps[40] = 1; // beyond slot 31: never drawn
    const RecordingCanvas c = drawGraph(r, 0, 0, false);
    std::vector<DrawOp> curve;
    // A curve segment is told from the grid and the axes by its slant: those lines are level or
    // upright. A curve segment that happened to be level or upright would be missed, so the points
    // are chosen to slope.
    for (const DrawOp& op : c.ofKind(DrawOp::Line))
        if (op.penWidth == 2 && op.y1 != op.y2 && op.x1 != op.x2) curve.push_back(op);
    ASSERT_EQ(curve.size(), 2u);
    EXPECT_EQ(curve[0].x2, 136); // slot 3 drawn as 0.001 A, 1 V: the plot's corner
    EXPECT_EQ(curve[0].y2, 384);
    EXPECT_EQ(curve[1].x1, 136);
}

TEST(ExcitationGraph, KneeMarkerSizesAndNoMarkerForAKneeNotFound) {
    luTest r = test::makeRecord(1);
    EXPECT_EQ(filledBoxes(drawGraph(r, 0, 0, false), 6).size(), 1u);
    const RecordingCanvas printed = drawGraph(r, 0, 0, true);
    const auto big = filledBoxes(printed, 20);
    ASSERT_EQ(big.size(), 1u);
    EXPECT_EQ(big[0].penWidth, 5);
    // Printed graphs are not shaded; the only filled boxes are the marker.
    for (const DrawOp& op : printed.ofKind(DrawOp::Rectangle))
        EXPECT_TRUE(op.nullBrush || op.rect.width() == 20);

    r.tests[0].fKneeVtg30 = 0;
    r.tests[0].fKneeCur30 = 0;
    EXPECT_TRUE(filledBoxes(drawGraph(r, 0, 0, false), 6).empty());
    // A positive voltage alone is not enough: a knee with a negative current counts as not found,
    // just as one with both values zero.
    r.tests[0].fKneeVtg30 = 120;
    r.tests[0].fKneeCur30 = -0.5;
    EXPECT_TRUE(filledBoxes(drawGraph(r, 0, 0, false), 6).empty());
}

TEST(ExcitationGraph, SummaryPageDrawsOneFrameAndEachCurveInItsRowColour) {
    const RecordReport doc(test::makeRecord(3));
    const int page = test::pageOfKind(doc, kPageSummary);
    const RecordingCanvas c = test::drawPage(doc, page, {0, 0, 1400, 1000}, false);
    EXPECT_EQ(c.textsContaining("CT Excitation Plot").size(), 1u);
    std::vector<Colour> markers;
    for (const DrawOp& op : filledBoxes(c, 6))
        markers.push_back(op.brush);
    // The comparison covers order as well as colour: markers are drawn in row order, and row i
    // takes palette entry i.
    EXPECT_EQ(markers, (std::vector<Colour>{paletteColour(0), paletteColour(1), paletteColour(2)}));
    int whitePlots = 0;
    for (const DrawOp& op : c.ofKind(DrawOp::Rectangle))
        if (!op.nullBrush && op.brush == paletteColour(kWhite) && op.penWidth == 2) ++whitePlots;
    // The frame is filled once for the page. A second fill, made for a later curve, would paint
    // over the curves before it.
    EXPECT_EQ(whitePlots, 1);
}

TEST(ExcitationGraph, SummaryOfMoreThanTenTestsShowsTheTenPositions) {
    const RecordReport doc(test::makeRecord(14));
    const RecordingCanvas c =
        test::drawPage(doc, test::pageOfKind(doc, kPageSummary), {0, 0, 1400, 1000}, false);
    EXPECT_EQ(filledBoxes(c, 6).size(), 10u);
    // Ten table rows: the grid has eleven lines under the separator.
    const test::PageGeometry g = test::pageGeometry(c, {0, 0, 1400, 1000}, false);
    EXPECT_TRUE(test::hasLine(c, g.I.left, g.S + 11 * g.rowH, g.I.right, g.S + 11 * g.rowH));
    EXPECT_FALSE(test::hasLine(c, g.I.left, g.S + 12 * g.rowH, g.I.right, g.S + 12 * g.rowH));
}

TEST(ExcitationGraph, SummaryOfAFourTapRunDrawsEachTestOnceInItsRowColour) {
    // X1-X5, X2-X5, X3-X5, X4-X5: the default tap order names X1-X2 .. X1-X4 first, taps no
    // test has. Their positions get no row and no curve.
    luTest r = test::makeRecord(4);
    r.hasPlan = 1;
    // Connection numbers count the tap pairs in order, X1-X2 = 1 up to X4-X5 = 10, so the four
    // pairs that end in X5 are 4, 7, 9 and 10.
    const int taps[] = {4, 7, 9, 10};
    for (int i = 0; i < 4; ++i)
        r.tests[static_cast<std::size_t>(i)].nTapConnection = taps[i];
    const RecordReport doc(r);
    const RecordingCanvas c =
        test::drawPage(doc, test::pageOfKind(doc, kPageSummary), {0, 0, 1400, 1000}, false);
    std::vector<Colour> colours;
    std::vector<int> centres;
    for (const DrawOp& op : filledBoxes(c, 6)) {
        colours.push_back(op.brush);
        // Packs a position into one number, unique while top stays below 10000, as it does on a
        // page 1000 high: left 288, top 162 gives 2880162.
        centres.push_back(op.rect.left * 10000 + op.rect.top);
    }
    EXPECT_EQ(colours, (std::vector<Colour>{paletteColour(0), paletteColour(1), paletteColour(2),
                                            paletteColour(3)}));
    // std::unique drops only neighbouring duplicates, so equal positions must first be sorted
    // together. It returns the end of the range just when there were none.
    std::sort(centres.begin(), centres.end());
    EXPECT_EQ(std::unique(centres.begin(), centres.end()),
              centres.end()); // four knees, four places
    // The table's swatches have the same four colours, in the same order.
    std::vector<Colour> swatches;
    // Knee markers are small boxes in these same colours, so it is the pen width of 1 that keeps
    // them out; without that test each colour would be found twice.
    for (const DrawOp& op : c.ofKind(DrawOp::Rectangle))
        if (!op.nullBrush && op.penWidth == 1 && op.rect.height() > 0 && op.rect.height() < 40 &&
            op.brush != paletteColour(kWhite) && op.brush != paletteColour(9))
            swatches.push_back(op.brush);
    EXPECT_EQ(swatches, colours);
}

TEST(ExcitationGraph, CurvesBeyondTheAxesStayInsideThePlotFrame) {
    luTest r;
    r.numtests = 1;
    r.setKneeType(1);
    TestResult& t = r.tests[0];
    // 10 A is the right edge. The first segment lies inside, the second crosses the edge between 2
    // A and 25 A, and the third runs from 25 A to 60 A, outside for its whole length.
    const double points[][2] = {{0.05, 300}, {2, 900}, {25, 1200}, {60, 30000}};
    for (std::size_t i = 0; i < 4; ++i)
        t.dpAmps[i] = points[i][0], t.dpVolts[i] = points[i][1];
    // The voltage is within the axis; the current alone, 4.6 decades on an axis of four, is enough
    // to drop the marker.
    t.fKneeCur30 = 40, t.fKneeVtg30 = 1100; // off the plot: no marker over the frame
    const Rect P{136, 24, 496, 384};
    {
        const RecordingCanvas c = drawGraph(r, 0, 0, false);
        const int width = 2;
        int curveLines = 0;
        for (const DrawOp& op : c.ofKind(DrawOp::Line)) {
            if (op.penWidth != width || op.x1 == op.x2 || op.y1 == op.y2) continue;
            ++curveLines;
            for (const auto& [x, y] : {std::pair{op.x1, op.y1}, std::pair{op.x2, op.y2}}) {
                EXPECT_GE(x, P.left);
                EXPECT_LE(x, P.right);
                EXPECT_GE(y, P.top);
                EXPECT_LE(y, P.bottom);
            }
        }
        EXPECT_EQ(curveLines, 2); // the last segment lies wholly past 10 A
        EXPECT_TRUE(filledBoxes(c, 6).empty());
        // The segment that crosses the 10 A line ends on it.
        EXPECT_TRUE(std::any_of(
            c.ofKind(DrawOp::Line).begin(), c.ofKind(DrawOp::Line).end(), [&](const DrawOp& op) {
                return op.penWidth == width && op.x2 == P.right && op.y1 != op.y2;
            }));
    }
}

TEST(GraphGeometry, ClipSegmentKeepsThePartInsideTheRectangle) {
    const Rect r{0, 0, 100, 100};
    using P = GraphPointXY;
    // The edges belong to the rectangle, so a segment that only touches a corner yields a segment
    // of no length, not an empty result. In the last case y falls by 1 for every 2 in x, which
    // gives y = 50 at x = 0 and y = 0 at x = 100. The order of the ends is kept.
    const struct {
        P a, b;
        bool inside;
        P ca, cb;
    } cases[] = {
        {{10, 10}, {90, 90}, true, {10, 10}, {90, 90}},   // wholly inside: unchanged
        {{50, 50}, {150, 50}, true, {50, 50}, {100, 50}}, // leaves by the right edge
        {{-50, 50}, {50, -50}, true, {0, 0}, {0, 0}},     // touches a corner only
        {{150, 10}, {150, 90}, false, {}, {}},            // parallel, outside
        {{60, 150}, {150, 60}, false, {}, {}},            // passes the corner outside
        {{-100, 100}, {200, -50}, true, {0, 50}, {100, 0}},
    };
    for (const auto& c : cases) {
        const auto got = clipSegment(r, c.a, c.b);
        ASSERT_EQ(got.has_value(), c.inside) << c.a.x << "," << c.a.y;
        if (!got) continue;
        EXPECT_EQ(got->first.x, c.ca.x);
        EXPECT_EQ(got->first.y, c.ca.y);
        EXPECT_EQ(got->second.x, c.cb.x);
        EXPECT_EQ(got->second.y, c.cb.y);
    }
}

TEST(ExcitationGraph, OverlayDrawsRecordOneRedAndRecordTwoBlueWithRecordOnesKneeMethod) {
    luTest a = test::makeRecord(2), b = test::makeRecord(2);
    a.setKneeType(1);
    // Record two asks for another knee method and gets its own 45 values, 5 A and 5000 V, so that
    // a marker placed by them would stand away from the spot computed below.
    b.setKneeType(2);
    b.filename = "SECOND.tst-lumo";
    for (TestResult& t : b.tests)
        t.fKneeVtg45 = 5000, t.fKneeCur45 = 5;
    const RecordReport doc(a, b);
    const RecordingCanvas c = test::drawPage(doc, 0, {0, 0, 1400, 1000}, false);
    const auto markers = filledBoxes(c, 6);
    // Each record holds two tests, but the page overlays one test of each: two markers, record
    // one's first.
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].brush, (Colour{255, 0, 0}));
    EXPECT_EQ(markers[1].brush, (Colour{0, 0, 255}));
    // Record two's marker stands at its IEEE 30 knee, like record one's.
    Rect P;
    // Takes the plot's place from the drawing itself, by its shade, so the test need not repeat
    // the page layout. A decade is then a quarter of the width, for the four decades from 0.001 A
    // to 10 A.
    for (const DrawOp& op : c.ofKind(DrawOp::Rectangle))
        if (!op.nullBrush && op.brush == kPlotShade) P = op.rect;
    GraphLayout g;
    g.plot = P;
    g.decade = P.width() / 4;
    const GraphPointXY k = mapGraphPoint(g, b.tests[0].fKneeCur30, b.tests[0].fKneeVtg30);
    // The marker is 6 wide and centred on the knee, so its corner is 3 to the left and 3 above.
    EXPECT_EQ(markers[1].rect.left, k.x - 3);
    EXPECT_EQ(markers[1].rect.top, k.y - 3);
    // Header lines in the record colours, the test number in black.
    const DrawOp* one = c.firstTextStartingWith("      TEST #1: SUB7-CT2-004.tst-lumo");
    const DrawOp* two = c.firstTextStartingWith("      TEST #2: SECOND.tst-lumo");
    const DrawOp* number = c.firstTextStartingWith("TEST # 1");
    ASSERT_TRUE(one && two && number);
    EXPECT_EQ(one->textColour, (Colour{255, 0, 0}));
    EXPECT_EQ(two->textColour, (Colour{0, 0, 255}));
    EXPECT_EQ(two->rect.top, one->rect.top + one->metrics.cellHeight);
    EXPECT_EQ(number->textColour, (Colour{0, 0, 0}));
    EXPECT_EQ(number->rect.left, one->rect.left + 55 * one->metrics.avgCharWidth);
}

// The overlay's two header lines keep "Type:" in one column whatever letters the file names
// hold: a name is padded by its characters, not by its bytes.
TEST(OverlayHeader, FileNamesOfManyByteLettersKeepTheTypeColumn) {
    // Counts the characters before " Type: " by skipping UTF-8 continuation bytes, those of the
    // form 10xxxxxx. A two-byte letter counts once: the second name below is 16 bytes but 15
    // characters.
    const auto column = [](const std::string& line) {
        const std::string before = line.substr(0, line.find(" Type: "));
        return std::count_if(before.begin(), before.end(),
                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    };
    luTest a = test::makeRecord(1), b = test::makeRecord(1);
    // The first name is split into two literals because a hex escape takes in every hex digit
    // after it: written in one piece, the "d" would become part of "\xb3".
    for (const char* name : {"\xc5\x81\xc3\xb3"
                             "d\xc5\xba \xe6\x97\xa5\xe6\x9c\xac.tst-lumo",
                             "Z\xc3\xa4hler.tst-lumo",
                             "Z\xe4hler.tst-lumo"}) { // not UTF-8: shown through the code page
        // Record one's name is plain ASCII, so bytes and characters agree there and its line gives
        // the column the other must match.
        a.filename = "plain.tst-lumo";
        b.filename = name;
        const OverlayHeaderTexts h = overlayHeaderTexts(a, b, 0);
        EXPECT_EQ(column(h.second), column(h.first)) << h.second;
    }
}

} // namespace
} // namespace lumo
