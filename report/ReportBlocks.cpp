// The content blocks below a page's header: summary table, results box, point tables,
// burden and insulation results, error table, plan list and the record's note pad.

#include "report/CDisplayTest.h"
#include "report/PageTexts.h"
#include "report/Palette.h"
#include "report/ReportSource.h"

#include <algorithm>

namespace lumo {

std::vector<int> CDisplayTest::summaryRowTests() const {
    // Ten slots. A record with a plan (not read from legacy text) shows, in slot i, the first
    // test on the tap of entry i + 1 of its tap order, and skips a slot whose tap no test has;
    // otherwise slot i shows test i, up to the last test.
    const int n = std::clamp(m_Test.numtests, 0, kMaxTests);
    const bool planOrder = m_Test.isLegacyText == 0 && m_Test.hasPlan != 0;
    std::vector<int> rows;
    for (int slot = 0; slot < kSummaryPositions; ++slot) {
        if (!planOrder) {
            if (slot >= n) break;
            rows.push_back(slot);
            continue;
        }
        const int tap = m_Test.tapOrderEntry(slot + 1);
        for (int j = 0; j < n; ++j)
            if (m_Test.tests[static_cast<std::size_t>(j)].nTapConnection == tap) {
                rows.push_back(j);
                break;
            }
    }
    return rows;
}

int CDisplayTest::drawSummaryTable(Page& pg) {
    const int cw = pg.cw, th = pg.th, rowH = pg.rowH;
    std::array<int, 10> x{};
    for (std::size_t c = 0; c < 10; ++c)
        x[c] = pg.I.left + cw / 2 + kSummaryColumnChars[c] * cw;

    // The table has one row a test, at most the ten rows the summary has colours for.
    const int n = std::clamp(m_Test.numtests, 0, kMaxTests);
    const int gridRows = std::min(n, kSummaryPositions);
    for (int j = 1; j <= gridRows + 1; ++j)
        DrawLine(pg.I.left, pg.S + j * rowH, pg.I.right, pg.S + j * rowH);
    const int bottom = pg.S + (gridRows + 1) * rowH;
    for (std::size_t c = 1; c <= 9; ++c)
        DrawLine(x[c] - cw / 2, pg.S, x[c] - cw / 2, bottom);

    const int headTop = pg.S + th / 4;
    for (std::size_t c = 0; c < 10; ++c)
        text(pg, x[c], headTop, kSummaryHeadings[c]);

    const std::vector<int> rows = summaryRowTests();
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const TestResult& t =
            m_Test.tests[static_cast<std::size_t>(rows[static_cast<std::size_t>(row)])];
        const std::array<std::string, 10> cells = summaryRowTexts(m_Test, t, row);
        const int top = headTop + (row + 1) * rowH;
        text(pg, x[0], top, cells[0]);
        SelectPaletteColor(summaryColourIndex(row), 0, 1);
        DrawBox({x[0] + 2 * cw, top, x[0] + 4 * cw, top + th}, 1);
        // The phase goes to a point; the other cells into the rest of the page.
        for (std::size_t c = 1; c < 10; ++c) {
            if (c == 8)
                m_pDC->textOut(x[c] + cw / 2, top, cells[c]);
            else if (c != 7 || !cells[c].empty())
                text(pg, x[c] + cw / 2, top, cells[c]);
        }
    }
    SelectPaletteColor(kBlack, 0, 1);
    return bottom;
}

void CDisplayTest::drawResultsBox(Page& pg) {
    const int rowH = pg.rowH, colW = pg.colW;
    for (int k = 1; k <= 3; ++k)
        DrawLine(pg.I.left, pg.S + k * rowH, pg.I.right, pg.S + k * rowH);
    pg.B = pg.S + 3 * rowH;
    for (int k = 1; k <= 5; ++k)
        DrawLine(pg.I.left + k * colW, pg.S, pg.I.left + k * colW, k == 5 ? pg.B - rowH : pg.B);

    const ResultsBoxTexts cells = resultsBoxTexts(m_Test.tests[static_cast<std::size_t>(pg.test)]);
    for (int c = 0; c < 6; ++c)
        for (int row = 0; row < 3; ++row) {
            const std::string& s =
                cells[static_cast<std::size_t>(c)][static_cast<std::size_t>(row)];
            if (!s.empty())
                text(pg, pg.I.left + pg.cw + c * colW, pg.S + pg.th / 4 + row * rowH, s);
        }
}

std::vector<const TestResult*> CDisplayTest::pageTests(const Page& pg) const {
    const auto ti = static_cast<std::size_t>(pg.test);
    if (pg.kind == kPageOverlayData && m_pDoc && m_pDoc->overlayCount() > 0)
        return {&m_pDoc->record(0).tests[ti], &m_pDoc->record(1).tests[ti]};
    return {&m_Test.tests[ti]};
}

void CDisplayTest::drawPointTables(Page& pg, bool overlayData) {
    const TestResult& t = m_Test.tests[static_cast<std::size_t>(pg.test)];
    const int th = pg.th;
    const PointTablesPlace at = pointTablesPlace(pg, pageTests(pg), overlayData);
    DrawLine(at.x, pg.B, at.x, pg.I.bottom);

    // One table: title, heading over every column, rows down each column from the heading.
    auto table = [&](const PointTable& pt, int left, int top, int step, const char* title) {
        text(pg, left, top, title);
        const int head = top + th;
        for (int c = 0; c < pt.columns; ++c)
            text(pg, left + c * step, head, pt.heading);
        int y = head, column = 0;
        for (std::size_t i = 0; i < pt.rows.size(); ++i) {
            if (pt.rowColumn[i] != column) {
                column = pt.rowColumn[i];
                y = head;
            }
            y += th;
            text(pg, left + column * step, y, pt.rows[i]);
        }
    };
    table(dataPointTable(t, overlayData ? 16 : 17), at.dataLeft, pg.B + th / 2, at.dataStep,
          "CT DATA POINTS");
    if (!overlayData) DrawLine(at.x, pg.B + 20 * th, pg.I.right, pg.B + 20 * th);
    table(graphPointTable(t), at.graphLeft, at.graphTop, at.graphStep, "GRAPH POINTS");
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
    const int lb = (bits & kTestBurden) ? inkWidth(pg.F, burdenText(m_Test)) : 0;
    const int li = (bits & kTestInsulation) ? inkWidth(pg.F, insulationText(m_Test)) : 0;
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

int CDisplayTest::DrawBurdenInsulation(const FontSpec& font, int x, int b, int gap, int /*d*/,
                                       int sideBySide, int test) {
    if (!m_pDC || !m_page || test < 0 || test >= kMaxTests) return b;
    const Page& pg = *m_page;
    const FontMetrics fm = useFont(font);
    const int th = fm.cellHeight, cw = fm.avgCharWidth;
    const int bits = m_Test.tests[static_cast<std::size_t>(test)].uTestType;
    const bool burden = (bits & kTestBurden) != 0;
    const bool insulation = (bits & kTestInsulation) != 0;
    const bool side = sideBySide && burden && insulation;
    const int top = b + gap;

    int Y = top;
    int Ysep = 0;
    std::string first, second;
    if (burden) {
        first = burdenText(m_Test);
        Y += 8 * th;
        Ysep = Y + th / 2 + 2 * th;
        Y += 4 * th;
    }
    if (insulation) {
        if (side) {
            second = insulationText(m_Test);
            Y = top;
        } else {
            first += insulationText(m_Test);
        }
        Y += 5 * th;
    }
    Y += th + th / 2;

    if (side) {
        const int xb = x + 5 * cw;
        DrawLine(xb, Ysep, pg.I.right, Ysep);
        DrawLine(xb, b, xb, Ysep);
        m_pDC->drawText({xb + 2 * cw, top, pg.I.right, pg.I.bottom}, first);
        // The insulation column stands right of the burden text, so the two never overlap.
        const int xi = xb + 2 * cw + inkWidth(font, first) + 2 * cw;
        DrawLine(xi, b, xi, Ysep);
        DrawLine(xi, Ysep, pg.I.right, Ysep);
        m_pDC->drawText({xi + 2 * cw, top, pg.I.right, pg.I.bottom}, second);
        return Ysep;
    }
    if (burden) DrawLine(x, Ysep, pg.I.right, Ysep);
    DrawLine(x, b, x, Y);
    DrawLine(x, Y, pg.I.right, Y);
    m_pDC->drawText({x + 2 * cw, top, pg.I.right, pg.I.bottom}, first);
    return Y;
}

void CDisplayTest::drawErrorTable(Page& pg) {
    const FontMetrics fm = useFont(pg.F);
    const int x = pg.I.right * 60 / 100;
    DrawLine(x, pg.B, x, pg.I.bottom);
    Rect block{x, pg.B + 3 * fm.cellHeight, pg.I.right - 5 * fm.avgCharWidth, pg.I.bottom};
    const TestResult& t = m_Test.tests[static_cast<std::size_t>(pg.test)];
    if (t.szBurdenTable.empty()) return;
    m_pDC->drawText(block, "CURRENT RATIO ERROR TABLE", kTextCenter);
    block.top += 2 * fm.cellHeight;
    m_pDC->drawText(block, errorTableText(t.szBurdenTable), kTextCenter);
}

void CDisplayTest::drawPlanList(Page& pg) {
    const int left = pg.I.left + 2 * pg.cw;
    int top = pg.S + pg.th;
    text(pg, left, top, planKneeText(m_Test.plan));
    top += 2 * pg.th;
    for (const std::string& line : planLines(m_Test.plan)) {
        text(pg, left, top, line);
        top += pg.th;
    }
}

void CDisplayTest::drawNotePad(const Page& pg, const Rect& square, int base) {
    const Rect r{square.right + 5 * pg.cw, base + 2 * pg.th, pg.I.right, pg.I.bottom};
    m_pDC->drawText(r, "Test Notepad\r\r" + m_Test.testnote, kTextWordBreak);
}

} // namespace lumo
