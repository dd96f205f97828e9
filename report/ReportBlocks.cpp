// The content blocks below a page's header, placed on the page's layout with the limits their
// texts keep: summary table, results box, point tables, burden and insulation results, error
// table, plan list and the record's note pad.

#include "report/CDisplayTest.h"

#include "core/TextEncoding.h"
#include "records/ReportOrder.h"
#include "report/PageTexts.h"
#include "report/Palette.h"
#include "report/ReportSource.h"

#include <algorithm>

namespace lumo {

std::vector<int> CDisplayTest::summaryRowTests() const {
    // Ten rows at most, each test once (records/ReportOrder.h): a record with a plan lists its
    // tests in the report order of its tap order, the one the XML and the workbook use.
    return summaryRows(m_Test);
}

int CDisplayTest::placeSummaryTable(Page& pg) const {
    PageLayout& L = pg.L;
    const int cw = pg.cw, th = pg.th, rowH = pg.rowH;
    std::array<int, 10> x{};
    for (std::size_t c = 0; c < 10; ++c)
        x[c] = pg.I.left + cw / 2 + kSummaryColumnChars[c] * cw;
    // Each cell ends half a character before its column's rule (the row number by its
    // colour swatch), the last column inside the frame; a value longer than its column runs on.
    const int chars[10] = {5, 6, 16, 16, 16, 16, 9, 9, 19, 0};
    const auto cell = [&](std::size_t c) {
        return c == 9 ? TextFit{TextFit::Ink, pg.I.right}
                      : TextFit{TextFit::Ink, x[c + 1] - cw / 2, chars[c] - 1};
    };

    // The table has one row a test, at most the ten rows the summary has colours for.
    const int n = std::clamp(m_Test.numtests, 0, kMaxTests);
    const int gridRows = std::min(n, kSummaryPositions);
    for (int j = 1; j <= gridRows + 1; ++j)
        L.rule(pg.I.left, pg.S + j * rowH, pg.I.right, pg.S + j * rowH);
    const int bottom = pg.S + (gridRows + 1) * rowH;
    for (std::size_t c = 1; c <= 9; ++c)
        L.rule(x[c] - cw / 2, pg.S, x[c] - cw / 2, bottom);

    const int headTop = pg.S + th / 4;
    for (std::size_t c = 0; c < 10; ++c)
        L.text({x[c], headTop, pg.I.right, pg.I.bottom}, kSummaryHeadings[c], cell(c));

    const std::vector<int> rows = summaryRowTests();
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const std::array<std::string, 10> cells =
            summaryRowTexts(m_Test, rows[static_cast<std::size_t>(row)]);
        const int top = headTop + (row + 1) * rowH;
        L.text({x[0], top, pg.I.right, pg.I.bottom}, cells[0], {TextFit::Ink, x[0] + 2 * cw, 2});
        L.selectColour(paletteColour(summaryColourIndex(row)));
        L.box({x[0] + 2 * cw, top, x[0] + 4 * cw, top + th}, true);
        // The phase goes to a point; the other cells into the rest of the page.
        for (std::size_t c = 1; c < 10; ++c) {
            if (c == 8)
                L.textAt(x[c] + cw / 2, top, cells[c], cell(c));
            else if (c != 7 || !cells[c].empty())
                L.text({x[c] + cw / 2, top, pg.I.right, pg.I.bottom}, cells[c], cell(c));
        }
    }
    L.selectColour(paletteColour(kBlack));
    return bottom;
}

void CDisplayTest::placeResultsBox(Page& pg) const {
    const int rowH = pg.rowH, colW = pg.colW;
    for (int k = 1; k <= 3; ++k)
        pg.L.rule(pg.I.left, pg.S + k * rowH, pg.I.right, pg.S + k * rowH);
    pg.B = pg.S + 3 * rowH;
    for (int k = 1; k <= 5; ++k)
        pg.L.rule(pg.I.left + k * colW, pg.S, pg.I.left + k * colW, k == 5 ? pg.B - rowH : pg.B);

    // Each cell's text ends half a character before the next rule; the last column's (and
    // the wide cell's in the third row) inside the frame.
    const ResultsBoxTexts cells = resultsBoxTexts(pg.rec->tests[static_cast<std::size_t>(pg.test)]);
    for (int c = 0; c < 6; ++c)
        for (int row = 0; row < 3; ++row) {
            const std::string& s =
                cells[static_cast<std::size_t>(c)][static_cast<std::size_t>(row)];
            const bool last = c == 5 || (c == 4 && row == 2);
            if (!s.empty())
                text(pg, pg.I.left + pg.cw + c * colW, pg.S + pg.th / 4 + row * rowH, s,
                     last ? pg.I.right : pg.I.left + (c + 1) * colW - pg.cw / 2);
        }
}

std::vector<const TestResult*> CDisplayTest::pageTests(const Page& pg) const {
    const auto ti = static_cast<std::size_t>(pg.test);
    if (pg.kind == kPageOverlayData && m_pDoc && m_pDoc->overlayCount() > 0)
        return {&m_pDoc->record(0).tests[ti], &m_pDoc->record(1).tests[ti]};
    return {&m_Test.tests[ti]};
}

void CDisplayTest::placePointTables(Page& pg, bool overlayData) const {
    const TestResult& t = pg.rec->tests[static_cast<std::size_t>(pg.test)];
    const int th = pg.th;
    const PointTablesPlace at = pointTablesPlace(pg, pageTests(pg), overlayData);
    pg.L.rule(at.x, pg.B, at.x, pg.I.bottom);

    // One table: title, heading over every column, rows down each column from the heading.
    auto table = [&](const PointTable& pt, int left, int top, int step, const char* title,
                     int right) {
        pg.L.text({left, top, pg.I.right, pg.I.bottom}, title);
        const int head = top + th;
        for (int c = 0; c < pt.columns; ++c)
            text(pg, left + c * step, head, pt.heading, right);
        int y = head, column = 0;
        for (std::size_t i = 0; i < pt.rows.size(); ++i) {
            if (pt.rowColumn[i] != column) {
                column = pt.rowColumn[i];
                y = head;
            }
            y += th;
            text(pg, left + column * step, y, pt.rows[i], right);
        }
    };
    // Beside the graph points on the overlay data page, the data points end a character
    // clear of them.
    table(dataPointTable(t, overlayData ? 16 : 17), at.dataLeft, pg.B + th / 2, at.dataStep,
          "CT DATA POINTS", overlayData ? at.graphLeft - pg.cw : pg.I.right);
    if (!overlayData) pg.L.rule(at.x, pg.B + 20 * th, pg.I.right, pg.B + 20 * th);
    table(graphPointTable(t), at.graphLeft, at.graphTop, at.graphStep, "GRAPH POINTS", pg.I.right);
}

CDisplayTest::BlockPlace CDisplayTest::summaryBlockPlace(const Page& pg, int test,
                                                         const Rect& square) const {
    // The block belongs right of the summary graph, from 70 % of the frame on. Its texts are
    // wider than the 30 % left there on most pages, so it moves left as far as it needs to
    // end inside the frame, but never into the graph. Burden and insulation stand side by
    // side, the insulation column right of the burden text, when both fit that way;
    // otherwise the insulation lines go under the burden lines.
    const int partX = pg.I.left + 7 * (pg.W / 10);
    const int bits = m_Test.tests[static_cast<std::size_t>(test)].uTestType;
    const bool both = (bits & kTestBurden) && (bits & kTestInsulation);
    const int lb = (bits & kTestBurden) ? inkWidth(*m_pDC, pg.F, burdenText(m_Test)) : 0;
    const int li = (bits & kTestInsulation) ? inkWidth(*m_pDC, pg.F, insulationText(m_Test)) : 0;
    const int lowest = std::min(partX, square.right);
    if (both) {
        // rule 5 cw in, text 2 cw on; insulation rule 2 cw after the burden text, its text 2 on
        const int sideWidth = (5 + 2 + 2 + 2 + 1) * pg.cw + lb + li;
        const int x = std::min(partX, pg.I.right - sideWidth);
        if (x >= lowest) return {x, 1};
    }
    const int stackedWidth = (2 + 1) * pg.cw + std::max(lb, li);
    return {std::max(lowest, std::min(partX, pg.I.right - stackedWidth)), 0};
}

int CDisplayTest::DrawBurdenInsulation(Page& pg, const FontSpec& font, int x, int b, int gap,
                                       int /*d*/, int sideBySide, int test) const {
    if (test < 0 || test >= kMaxTests) return b;
    PageLayout& L = pg.L;
    L.selectFont(font);
    const FontMetrics fm = m_pDC->measureFont(font);
    const int th = fm.cellHeight, cw = fm.avgCharWidth;
    const luTest& rec = *pg.rec;
    const int bits = rec.tests[static_cast<std::size_t>(test)].uTestType;
    const bool burden = (bits & kTestBurden) != 0;
    const bool insulation = (bits & kTestInsulation) != 0;
    const bool side = sideBySide && burden && insulation;
    const int top = b + gap;

    int Y = top;
    int Ysep = 0;
    std::string first, second;
    if (burden) {
        first = burdenText(rec);
        Y += 8 * th;
        Ysep = Y + th / 2 + 2 * th;
        Y += 4 * th;
    }
    if (insulation) {
        if (side) {
            second = insulationText(rec);
            Y = top;
        } else {
            first += insulationText(rec);
        }
        Y += 5 * th;
    }
    Y += th + th / 2;

    const TextFit inFrame{TextFit::Ink, pg.I.right};
    if (side) {
        const int xb = x + 5 * cw;
        L.rule(xb, Ysep, pg.I.right, Ysep);
        L.rule(xb, b, xb, Ysep);
        L.text({xb + 2 * cw, top, pg.I.right, pg.I.bottom}, first, inFrame);
        // The insulation column stands right of the burden text, so the two never overlap.
        const int xi = xb + 2 * cw + inkWidth(*m_pDC, font, first) + 2 * cw;
        L.rule(xi, b, xi, Ysep);
        L.rule(xi, Ysep, pg.I.right, Ysep);
        L.text({xi + 2 * cw, top, pg.I.right, pg.I.bottom}, second, inFrame);
        return Ysep;
    }
    if (burden) L.rule(x, Ysep, pg.I.right, Ysep);
    L.rule(x, b, x, Y);
    L.rule(x, Y, pg.I.right, Y);
    L.text({x + 2 * cw, top, pg.I.right, pg.I.bottom}, first, inFrame);
    return Y;
}

void CDisplayTest::placeErrorTable(Page& pg) const {
    PageLayout& L = pg.L;
    L.selectFont(pg.F);
    const FontMetrics fm = m_pDC->measureFont(pg.F);
    const int x = pg.I.right * 60 / 100;
    L.rule(x, pg.B, x, pg.I.bottom);
    Rect block{x, pg.B + 3 * fm.cellHeight, pg.I.right - 5 * fm.avgCharWidth, pg.I.bottom};
    const TestResult& t = pg.rec->tests[static_cast<std::size_t>(pg.test)];
    if (t.szBurdenTable.empty()) return;
    // Centred lines: each, blanks and all, inside the block.
    const TextFit inBlock{TextFit::WholeLines, block.right};
    L.text(block, "CURRENT RATIO ERROR TABLE", inBlock, kTextCenter);
    block.top += 2 * fm.cellHeight;
    L.text(block, errorTableText(t.szBurdenTable), inBlock, kTextCenter);
}

void CDisplayTest::placePlanList(Page& pg) const {
    const int left = pg.I.left + 2 * pg.cw;
    int top = pg.S + pg.th;
    text(pg, left, top, planKneeText(pg.rec->plan), pg.I.right);
    top += 2 * pg.th;
    for (const std::string& line : planLines(pg.rec->plan)) {
        text(pg, left, top, line, pg.I.right);
        top += pg.th;
    }
}

void CDisplayTest::placeNotePad(Page& pg, const Rect& square, int base) const {
    // Wrapped at blanks into whatever room the page leaves: not measured for the fit.
    const Rect r{square.right + 5 * pg.cw, base + 2 * pg.th, pg.I.right, pg.I.bottom};
    // An edited record says so first: what was typed in after the measurement, by whom.
    std::string edits;
    if (m_pDoc)
        for (const std::string& note : m_pDoc->editNotes())
            edits += note + "\r";
    if (!edits.empty()) edits += "\r";
    pg.L.text(r, edits + "Test Notepad\r\r" + codePageToUtf8(m_Test.testnote), {}, kTextWordBreak);
}

} // namespace lumo
