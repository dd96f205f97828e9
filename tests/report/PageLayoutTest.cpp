/*
 * Draws sample records onto a recording canvas and compares the recorded operations with
 * positions, fonts and colours worked out by hand. The usual path is a fixture record, a
 * RecordReport over one or two of them, a page drawn into a rectangle, then a search of the
 * operations by text or kind. Expected positions come from the geometry measured on that same
 * canvas, so they are multiples of the page's own line height and character width. Two tests drive
 * CDisplayTest directly instead, and there PrepareTest has to come before any drawing or query.
 */
#include "report/Palette.h"
#include "tests/report/ReportFixtures.h"

#include <gtest/gtest.h>

#include <array>

#include <algorithm>

namespace lumo {
namespace {

// A record that has every page kind: burden table, burden and insulation results, a plan.
luTest everyKindRecord() {
    // The second test carries both result kinds at once, since its type is set to the two flags
    // combined, replacing whatever the fixture gave it. The first and third tests stay as the
    // fixture made them.
    luTest r = test::makeRecord(3);
    r.tests[1].szBurdenTable = "BURDEN TABLE #01\r\nVA/COS  0.8\r\n";
    r.tests[1].uTestType = kTestBurden | kTestInsulation;
    r.hasPlan = 1;
    r.plan.nTests = 3;
    return r;
}

// Keeps the order of selection and any repeats, so the first entry is the font the page selects
// first, which the height checks rely on.
std::vector<FontSpec> fonts(const RecordingCanvas& c) {
    std::vector<FontSpec> out;
    for (const DrawOp& op : c.ofKind(DrawOp::Font))
        out.push_back(op.font);
    return out;
}

TEST(PageLayout, PageFontHeightsFollowTheFrameHeight) {
    const luTest r = test::makeRecord(2);
    const RecordReport single(r), overlay(r, r);
    // The frame lies 20 units inside the rectangle on each side, which leaves 2000 - 40 = 1960 for
    // H. Integer division then gives cell heights of 39 and 32 on the screen, 29 and 28 in print.
    const Rect R{0, 0, 2800, 2000}; // H = 1960
    const struct {
        const RecordReport* doc;
        bool printing;
        int h;
    } cases[] = {{&single, false, 1960 / 50},
                 {&overlay, false, 1960 / 60},
                 {&single, true, 1960 / 66},
                 {&overlay, true, 1960 / 68}};
    for (const auto& c : cases) {
        const auto f = fonts(test::drawPage(*c.doc, 0, R, c.printing));
        ASSERT_GE(f.size(), 2u);
        EXPECT_EQ(f[0], (FontSpec{"Courier New", c.h, 700, true})) << c.printing;
    }
    // The small font of the point tables is 90 % of the page font; the graph's labels are a
    // 35th of its square on the screen.
    const RecordingCanvas c = test::drawPage(single, 0, {0, 0, 1400, 1000}, false);
    // Here H is 960, so the page font is 960 / 50 = 19 and the small font 19 * 90 / 100 = 17, both
    // rounded down.
    const auto f = fonts(c);
    EXPECT_EQ(f[0].cellHeight, 19);
    EXPECT_NE(std::find(f.begin(), f.end(), FontSpec{"Courier New", 17, 700, true}), f.end());
    // Weight 800 marks the graph's labels; the page's own fonts are 700.
    const auto labelFont =
        std::find_if(f.begin(), f.end(), [](const FontSpec& s) { return s.weight == 800; });
    ASSERT_NE(labelFont, f.end());
    // The plot's title is drawn into the rectangle of the whole graph square, so the height of its
    // rectangle is the side of that square.
    const DrawOp* title = c.firstTextStartingWith("CT Excitation Plot");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(labelFont->cellHeight, title->rect.height() / 35);
}

TEST(PageLayout, HeaderColumnsLinesAndSeparator) {
    const RecordReport doc(test::makeRecord(3));
    const Rect R{0, 0, 1400, 1000};
    const RecordingCanvas c = test::drawPage(doc, 1, R, false);
    const test::PageGeometry g = test::pageGeometry(c, R, false);
    // The second column starts 40 characters after the first and the third 50 after the second, in
    // the average width of the page font, so the columns move with the font.
    const int c1 = g.I.left + 5, c2 = c1 + 40 * g.cw, c3 = c2 + 50 * g.cw;
    const struct {
        const char* text;
        int left, top;
    } lines[] = {
        {"     FILENAME: SUB7-CT2-004.tst-lumo", c1, g.T},
        {"         DATE: 03/14/24 10:42:07    ", c1, g.T + g.th},
        {"      CIRCUIT: Breaker 52-14", c1, g.T + 4 * g.th},
        {"          MFR: Acme Instrument", c2, g.T},
        {"     COMMENTS: Annual maintenance test", c2, g.T + 4 * g.th},
        {"     TEST # 2: X1-X3        ", c3, g.T},
        {"   TEST NOTES: TAP X1-X3", c3, g.T + g.th},
        {"    KNEE TYPE: IEEE 30 Deg  ", c3, g.T + 2 * g.th},
        {"    FREQUENCY: 60 Hz", c3, g.T + 3 * g.th},
    };
    // The leading blanks are part of the prefix, so the right-aligned labels are checked too. Each
    // line's rectangle runs on to the frame's right and bottom edges; only its left and top place
    // it.
    for (const auto& l : lines) {
        const DrawOp* op = c.firstTextStartingWith(l.text);
        ASSERT_NE(op, nullptr) << l.text;
        EXPECT_EQ(op->rect, (Rect{l.left, l.top, g.I.right, g.I.bottom})) << l.text;
    }
    EXPECT_TRUE(test::hasLine(c, g.I.left, g.S, g.I.right, g.S));

    // A stored frequency of 7 is shown as 50 Hz, while the fixture's own value gives the 60 Hz
    // line above.
    luTest fifty = test::makeRecord(1);
    fifty.frequency = 7;
    const RecordReport doc50(fifty);
    EXPECT_NE(test::drawPage(doc50, test::pageOfKind(doc50, kPageSummary), R, false)
                  .firstTextStartingWith("               SUMMARY REPORT"),
              nullptr);
    EXPECT_EQ(test::drawPage(doc50, 0, R, false).textsContaining("FREQUENCY: 50 Hz").size(), 1u);
}

TEST(PageLayout, ScreenAndPrintedPagesDifferAsTheyShould) {
    const luTest r = everyKindRecord();
    const RecordReport single(r), overlay(r, r);
    const Rect R{0, 0, 1400, 1000};
    const Rect I{20, 20, 1380, 980};
    for (const RecordReport* doc : {&single, &overlay}) {
        for (int page = 0; page < static_cast<int>(doc->pageList().size()); ++page) {
            const int kind = doc->pageList()[static_cast<std::size_t>(page)].kind;
            for (bool printing : {false, true}) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << " printing " << printing);
                const RecordingCanvas c = test::drawPage(*doc, page, R, printing);
                // The order matters: on the screen the blue margin over the whole rectangle comes
                // first and the white page inside the frame second. The size checks keep the
                // indexing valid when a page draws fewer rectangles.
                const auto rects = c.ofKind(DrawOp::Rectangle);
                const bool margin = !rects.empty() && rects[0].rect == R && !rects[0].nullBrush &&
                                    rects[0].brush == paletteColour(kBlue);
                EXPECT_EQ(margin, !printing);
                const bool whitePage = rects.size() > 1 && rects[1].rect == I &&
                                       !rects[1].nullBrush &&
                                       rects[1].brush == paletteColour(kWhite);
                EXPECT_EQ(whitePage, !printing);
                // The black frame is there on both.
                EXPECT_TRUE(std::any_of(rects.begin(), rects.end(), [&](const DrawOp& op) {
                    return op.rect == I && op.nullBrush && op.pen == paletteColour(kBlack);
                }));
                const bool hint = !c.textsContaining("(Double click to edit file)").empty();
                EXPECT_EQ(hint, !printing && doc == &single && kind != kPagePlan);
                // The footer is one text of two lines parted by a carriage return. The comparison
                // of kinds relies on the numeric order of the page constants: those up to the
                // overlay graph carry the footer in print, later ones do not.
                const auto footer = c.textsContaining("LUMO Software Version: 5.8\r");
                EXPECT_EQ(!footer.empty(), printing && kind <= kPageOverlayGraph);
                if (!footer.empty()) {
                    EXPECT_EQ(footer[0].font.face, "Arial");
                    EXPECT_EQ(footer[0].text,
                              std::string("LUMO Software Version: 5.8\r") + kDefaultFooterLine);
                }
                // A null pen or brush may still hold silver or white, as it leaves no mark, so the
                // colour counts only where it is really used. Texts are not part of this check.
                if (printing) {
                    for (const DrawOp& op : c.ops()) {
                        if (op.kind != DrawOp::Rectangle && op.kind != DrawOp::Line) continue;
                        for (Colour bad : {paletteColour(kSilver), paletteColour(kWhite)}) {
                            EXPECT_FALSE(!op.nullPen && op.pen == bad);
                            EXPECT_FALSE(!op.nullBrush && op.brush == bad);
                        }
                    }
                }
            }
        }
    }
}

TEST(PageLayout, PrintedPagesStartTheTextAThirdOfALineDownAndTurnSilverBlack) {
    const RecordReport doc(test::makeRecord(1));
    const Rect R{0, 0, 2000, 2800};
    const RecordingCanvas c = test::drawPage(doc, 0, R, true);
    const test::PageGeometry g = test::pageGeometry(c, R, true);
    const DrawOp* first = c.firstTextStartingWith("     FILENAME:");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->rect.top, g.I.top + g.th / 3);

    // With the printing flag set, both the palette call and the direct colour call are turned to
    // black. The box is the last operation recorded, so its pen and brush show what the two
    // selections became.
    RecordingCanvas rc;
    CDisplayTest renderer;
    renderer.PrepareTest(&rc, test::makeRecord(1), 1, nullptr);
    renderer.SelectPaletteColor(kSilver, 0, 1);
    renderer.SelectColor(paletteColour(kWhite), 0, 1);
    renderer.DrawBox({0, 0, 5, 5}, 1);
    EXPECT_EQ(rc.ops().back().pen, paletteColour(kBlack));
    EXPECT_EQ(rc.ops().back().brush, paletteColour(kBlack));
}

TEST(PageLayout, SummaryOrderFollowsTheTableRows) {
    // With a plan the rows follow the tap order, skipping a tap no test has, then the tests it
    // does not name; without one, row i is test i. Each test has one row and one curve; a
    // position without a row draws no curve (-1).
    const struct {
        int hasPlan;
        std::array<int, 4> expected;
    } cases[] = {{1, {2, 0, 1, -1}}, {0, {0, 1, 2, -1}}};
    for (const auto& c : cases) {
        luTest r = test::makeRecord(3); // taps X1-X2, X1-X3, X1-X4
        // X1-X4 is test 2 and comes first, X4-X5 matches no test, X1-X2 is test 0, and the unnamed
        // X1-X3, test 1, follows: 2, 0, 1, -1. The order is set in both cases, which shows that it
        // is ignored without a plan.
        r.taporder = "X1-X4,X4-X5,X1-X2";
        r.hasPlan = c.hasPlan;
        CDisplayTest renderer;
        RecordingCanvas rc;
        renderer.PrepareTest(&rc, r, 0, nullptr);
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(renderer.tapAtRow()[i], c.expected[i]) << c.hasPlan << " position " << i;
        // Row colours follow the row number up to 6, then pass over 7, so row 7 gets colour 8. The
        // plan has no effect on them.
        const int colours[10] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10};
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(renderer.rowColours()[static_cast<std::size_t>(i)], colours[i]);
    }
}

TEST(PageLayout, NotePadAndHintPlacement) {
    luTest r = test::makeRecord(2);
    // With an empty note the heading is still drawn, followed by its two line breaks and nothing
    // more.
    r.testnote.clear();
    const RecordReport doc(r);
    const Rect R{0, 0, 1400, 1000};
    const RecordingCanvas c = test::drawPage(doc, test::pageOfKind(doc, kPageSummary), R, false);
    const auto note = c.textsContaining("Test Notepad");
    ASSERT_EQ(note.size(), 1u);
    EXPECT_EQ(note[0].text, "Test Notepad\r\r");
    EXPECT_EQ(note[0].flags, kTextWordBreak);
    const auto hint = c.textsContaining("(Double click to edit file)");
    ASSERT_EQ(hint.size(), 1u);
    // W is 1360 and H 960, and neither offset includes the frame's own 20 units: left is 340 and
    // top 956. That leaves 24 units above the frame's bottom at 980, enough for the 19-unit font.
    EXPECT_EQ(hint[0].rect, (Rect{1360 / 4, 960 - 4, 1380, 980}));
    // On a large window the page font no longer fits under H - 4: the hint moves up to show.
    const RecordingCanvas tall = test::drawPage(doc, 0, {0, 0, 2800, 2000}, false);
    const auto tallHint = tall.textsContaining("(Double click");
    ASSERT_EQ(tallHint.size(), 1u);
    // H - 4 would be 1956, again 24 units above the bottom, but the font is now 39 high, so the
    // top becomes 1980 - 39 = 1941.
    EXPECT_EQ(tallHint[0].rect.top, 1980 - 1960 / 50);
}

TEST(PageLayout, OverlayPagesAsTheRulesPlaceThem) {
    // Two records of 32 points each, on a window wide enough for the rules' positions.
    luTest first = test::makeRecord(1), second = test::makeRecord(1);
    for (luTest* r : {&first, &second})
        for (int s = 0; s < kDevicePoints; ++s) {
            // Currents rise by 0.002 a point, so a row's text identifies its point: point 16 reads
            // 0.0320.
            r->tests[0].dpAmps[static_cast<std::size_t>(s)] = 0.002 * (s + 1);
            r->tests[0].dpVolts[static_cast<std::size_t>(s)] = 10.0 * (s + 1);
        }
    second.filename = "SECOND.tst-lumo";
    const RecordReport doc(first, second);
    const Rect R{0, 0, 1920, 1080};

    // Data page: each half lists 15 points in its first column and 16 in its second (a new
    // column after every row n where n + 1 is a multiple of 16); point 32 goes alone into a
    // third column under its own heading. The graph points stand at 69 % of the frame.
    const RecordingCanvas c = test::drawPage(doc, 1, R, false);
    const test::PageGeometry g = test::pageGeometry(c, R, false);
    EXPECT_EQ(g.th, g.H / 60);
    // The point columns are spaced in characters of the small font, 36 to a column, while the
    // graph points use the page font's width.
    const int scw = c.measureFont({"Courier New", g.th * 90 / 100, 700, true}).avgCharWidth;
    const int half = g.I.top + g.H / 2;
    EXPECT_TRUE(test::hasLine(c, g.I.left, half - g.th / 2, g.I.right, half - g.th / 2));
    const int left = g.I.left + g.cw;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const int B = (pass == 0 ? g.T : half) + 5 * g.th + 3 * g.rowH;
        const int Hy = B + g.th / 2 + g.th;
        const struct {
            const char* row;
            int left, top;
        } rows[] = {{"15     0.0300", left, Hy + 15 * g.th},
                    {"16     0.0320", left + 36 * scw, Hy + g.th},
                    {"31     0.0620", left + 36 * scw, Hy + 16 * g.th},
                    {"32     0.0640", left + 72 * scw, Hy + g.th},
                    {"12     ", g.I.right * 69 / 100 + 29 * g.cw, Hy + g.th}};
        for (const auto& r : rows) {
            std::vector<DrawOp> found = c.textsContaining(r.row);
            // Both records hold the same points, so a row turns up in each half, and point 12 is
            // also listed among the data as well as the graph points. Keeping the texts that begin
            // with the row and lie in the right half and on the right side of the 69 % line leaves
            // exactly one.
            found.erase(std::remove_if(found.begin(), found.end(),
                                       [&](const DrawOp& op) {
                                           return op.text.rfind(r.row, 0) != 0 ||
                                                  (op.rect.top < half) != (pass == 0) ||
                                                  (op.rect.left >= g.I.right * 69 / 100) !=
                                                      (r.left >= g.I.right * 69 / 100);
                                       }),
                        found.end());
            ASSERT_EQ(found.size(), 1u) << r.row;
            EXPECT_EQ(found[0].rect.left, r.left) << r.row;
            EXPECT_EQ(found[0].rect.top, r.top) << r.row;
        }
    }
    // In each half, three data columns and two graph point columns have their own heading, ten in
    // all.
    EXPECT_EQ(c.textsContaining("POINT  CUR(A)").size(), 2u * (3 + 2));
    for (const DrawOp& op : c.textsContaining("GRAPH POINTS"))
        EXPECT_EQ(op.rect.left, g.I.right * 69 / 100);

    // Graph page: the square graph at the frame's left under the three header lines, as tall
    // as the frame leaves; on a landscape page the rest of the width stays empty.
    const RecordingCanvas gc = test::drawPage(doc, 0, R, false);
    const test::PageGeometry gg = test::pageGeometry(gc, R, false);
    const DrawOp* plot = gc.firstTextStartingWith("CT Excitation Plot");
    ASSERT_NE(plot, nullptr);
    const int top = gg.T + 3 * gg.th + 2 * gg.th;
    // The extra unit puts the square's bottom edge one past the frame's bottom, as right and
    // bottom are top and left plus the side.
    const int side = gg.I.bottom - top + 1;
    EXPECT_EQ(plot->rect, (Rect{gg.I.left, top, gg.I.left + side, top + side}));
    EXPECT_LT(plot->rect.right, gg.I.left + gg.W * 2 / 3);
}

// A record of one test has two pages, 0 and 1, so 2 is the first number past the end. Not even the
// margin or the frame is drawn for such a number.
TEST(PageLayout, PageNumbersOutsideTheListDrawNothing) {
    const RecordReport doc(test::makeRecord(1));
    for (int page : {-1, 2, 40})
        EXPECT_TRUE(test::drawPage(doc, page, {0, 0, 800, 600}, false).ops().empty());
}

} // namespace
} // namespace lumo
