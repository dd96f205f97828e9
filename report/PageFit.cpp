// The page font and the measures that depend on it: the sizes a page tries, largest first,
// until its layout fits across the page (PageLayout::fitsWidth), and where the point tables go.

#include "report/PageFit.h"

#include "report/CDisplayTest.h"
#include "report/PageTexts.h"
#include "report/ReportSource.h"

#include <algorithm>

namespace lumo {

int fitFontHeight(int heightFit, const std::function<bool(int)>& fits) {
    // Downward, one size at a time: whether the texts fit also depends on how a size's
    // average width rounds, so a size can fit where the next larger one does not.
    for (int h = heightFit; h > 1; --h)
        if (fits(h)) return h;
    return heightFit < 1 ? heightFit : 1;
}

int CDisplayTest::pageFontShare(const Page& pg) const {
    const bool overlay = m_pDoc && m_pDoc->overlayCount() > 0;
    const int divisor = m_bPrinting ? (overlay ? 68 : 66) : (overlay ? 60 : 50);
    return pg.H / divisor;
}

void CDisplayTest::setPageFonts(Page& pg, int h) const {
    pg.F = {"Courier New", h, 700, true};
    pg.f = {"Courier New", h * 90 / 100, 700, true};
    const FontMetrics fm = m_pDC->measureFont(pg.F);
    pg.th = fm.cellHeight;
    pg.cw = fm.avgCharWidth;
    pg.scw = m_pDC->measureFont(pg.f).avgCharWidth;
    pg.rowH = pg.th * 3 / 2;
    pg.colW = pg.W / 6;
}

int CDisplayTest::headerTop(const Page& pg) const {
    return m_bPrinting ? pg.I.top + pg.th / 3 : pg.I.top + 5;
}

int CDisplayTest::summaryBurdenTest() const {
    const int n = std::clamp(m_Test.numtests, 0, kMaxTests);
    for (int j = 0; j < n; ++j)
        if (m_Test.tests[static_cast<std::size_t>(j)].uTestType & (kTestBurden | kTestInsulation))
            return j;
    return -1;
}

CDisplayTest::PointTablesPlace
CDisplayTest::pointTablesPlace(const Page& pg, const std::vector<const TestResult*>& tests,
                               bool overlayData) const {
    PointTablesPlace at;
    at.x = overlayData ? pg.I.left : pg.I.right * 55 / 100;
    at.dataLeft = at.x + pg.cw;
    // The columns are 36 small characters apart, and the second graph point column 29 page
    // characters on: room for rows of the usual 30 characters. A longer row (an impedance of
    // six figures) or a small font that came out relatively wide would run into the next
    // column's numbers, so a column moves on as far as its rows need.
    int widestData = inkWidth(*m_pDC, pg.f, dataPointTable({}, 0).heading);
    int widestGraph = widestData;
    for (const TestResult* t : tests) {
        const PointTable data = dataPointTable(*t, overlayData ? 16 : 17);
        for (const std::string& row : data.rows)
            widestData = std::max(widestData, inkWidth(*m_pDC, pg.f, row));
        const PointTable graph = graphPointTable(*t);
        for (std::size_t i = 0; i < graph.rows.size(); ++i)
            if (graph.rowColumn[i] == 0)
                widestGraph = std::max(widestGraph, inkWidth(*m_pDC, pg.f, graph.rows[i]));
    }
    at.dataStep = std::max(36 * pg.scw, widestData + 2 * pg.scw);
    at.graphStep = std::max(29 * pg.cw, widestGraph + 2 * pg.scw);
    if (overlayData) {
        at.graphLeft = pg.I.right * 69 / 100;
        at.graphTop = pg.B + pg.th / 2;
    } else {
        at.graphLeft = at.x + pg.cw;
        at.graphTop = pg.B + 21 * pg.th;
    }
    return at;
}

} // namespace lumo
