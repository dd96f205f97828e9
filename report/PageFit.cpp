// The page font and the measures that depend on it: which font size lets every text of a page
// fit across the page, and where the point tables go.

#include "report/PageFit.h"

#include "report/CDisplayTest.h"
#include "report/PageTexts.h"
#include "report/ReportFormat.h"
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

int CDisplayTest::inkWidth(const FontSpec& font, const std::string& text) const {
    // The widest line up to its last non-blank: padding blanks of the fixed-width formats
    // show nothing.
    int widest = 0;
    for (const std::string& line : textLines(text)) {
        const std::size_t last = line.find_last_not_of(' ');
        if (last == std::string::npos) continue;
        widest =
            std::max(widest, m_pDC->textWidth(font, std::string_view(line).substr(0, last + 1)));
    }
    return widest;
}

int CDisplayTest::headerTop(const Page& pg) const {
    return m_bPrinting ? pg.I.top + pg.th / 3 : pg.I.top + 5;
}

int CDisplayTest::summaryTableBottom(const Page& pg) const {
    const int rows = std::min(std::clamp(m_Test.numtests, 0, kMaxTests), kSummaryPositions);
    return headerTop(pg) + 5 * pg.th + (rows + 1) * pg.rowH;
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
    int widestData = inkWidth(pg.f, dataPointTable({}, 0).heading);
    int widestGraph = widestData;
    for (const TestResult* t : tests) {
        const PointTable data = dataPointTable(*t, overlayData ? 16 : 17);
        for (const std::string& row : data.rows)
            widestData = std::max(widestData, inkWidth(pg.f, row));
        const PointTable graph = graphPointTable(*t);
        for (std::size_t i = 0; i < graph.rows.size(); ++i)
            if (graph.rowColumn[i] == 0)
                widestGraph = std::max(widestGraph, inkWidth(pg.f, graph.rows[i]));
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

bool CDisplayTest::pageFitsWidth(const Page& page, int h) const {
    Page pg = page;
    setPageFonts(pg, h);
    const int right = pg.I.right, cw = pg.cw;
    bool fits = true;
    // A left-aligned text whose ink must end by `limit`.
    auto check = [&](int left, const FontSpec& font, const std::string& s, int limit) {
        if (fits && left + inkWidth(font, s) > limit) fits = false;
    };
    // A text in a cell a whole number of average widths wide must end by the cell's end when
    // it fits there in average widths: a face's real advance can be wider by a fraction of a
    // unit a character. A longer value runs on, as the fixed-width formats let it; no font
    // size would hold it.
    auto checkCell = [&](int left, const std::string& s, int limit, int limitChars) {
        const std::size_t last = s.find_last_not_of(' ');
        if (last == std::string::npos) return;
        if (longestLineChars(std::string_view(s).substr(0, last + 1)) <= limitChars)
            check(left, pg.F, s, limit);
    };
    const bool overlay = m_pDoc && m_pDoc->overlayCount() > 0;
    std::vector<const luTest*> records{&m_Test};
    if (pg.kind == kPageOverlayData && overlay) records = {&m_pDoc->record(0), &m_pDoc->record(1)};

    if (pg.kind == kPageOverlayGraph) {
        if (!overlay) return true;
        const OverlayHeaderTexts oh =
            overlayHeaderTexts(m_pDoc->record(0), m_pDoc->record(1), pg.test);
        check(pg.I.left + 5, pg.F, oh.first, right);
        check(pg.I.left + 5, pg.F, oh.second, right);
        check(pg.I.left + 5 + 55 * cw, pg.F, oh.number, right);
    }
    if (pg.kind == kPageOverlayData && overlay) {
        // The comparison line: the first record's part ends a character before the second's.
        const OverlayCompareTexts oc =
            overlayCompareTexts(m_pDoc->record(0), m_pDoc->record(1), pg.test);
        const int second = pg.I.left + 5 + kOverlayCompareSecondChars * cw;
        check(pg.I.left + 5, pg.F, oc.first, second - cw);
        check(second, pg.F, oc.second, right);
    }
    for (const luTest* r : records) {
        if (pg.kind == kPageOverlayGraph) break;
        const HeaderTexts ht = headerTexts(*r, pg.kind, pg.test);
        const int lefts[3] = {pg.I.left + 5, pg.I.left + 5 + 40 * cw, pg.I.left + 5 + 90 * cw};
        // A header line ends before the characters of the line beside it (the labels there
        // are right-aligned, so their leading blanks give room), the last column's inside
        // the frame.
        const int pitch[2] = {40, 50};
        for (std::size_t row = 0; row < 5; ++row)
            for (std::size_t c = 0; c < 3; ++c) {
                if (row >= ht.columns[c].size()) continue;
                const std::string& line = ht.columns[c][row];
                if (c == 2 || row >= ht.columns[c + 1].size()) {
                    check(lefts[c], pg.F, line, right);
                    continue;
                }
                const std::string& next = ht.columns[c + 1][row];
                const int blanks =
                    static_cast<int>(std::min(next.find_first_not_of(' '), next.size()));
                checkCell(
                    lefts[c], line,
                    lefts[c + 1] +
                        m_pDC->textWidth(pg.F, next.substr(0, static_cast<std::size_t>(blanks))),
                    pitch[c] + blanks - 1);
            }
        const TestResult& t = r->tests[static_cast<std::size_t>(pg.test)];
        switch (pg.kind) {
        case kPageTest:
        case kPageErrorTable:
        case kPageBurden:
        case kPageOverlayData: {
            // Each cell's text ends half a character before the next rule; the last column's
            // (and the wide cell's in the third row) inside the frame.
            const ResultsBoxTexts cells = resultsBoxTexts(t);
            for (int c = 0; c < 6; ++c)
                for (int row = 0; row < 3; ++row) {
                    const bool last = c == 5 || (c == 4 && row == 2);
                    check(pg.I.left + cw + c * pg.colW, pg.F,
                          cells[static_cast<std::size_t>(c)][static_cast<std::size_t>(row)],
                          last ? right : pg.I.left + (c + 1) * pg.colW - cw / 2);
                }
            break;
        }
        default:
            break;
        }
        if (pg.kind == kPageBurden) {
            std::string block;
            if (t.uTestType & kTestBurden) block = burdenText(*r);
            if (t.uTestType & kTestInsulation) block += insulationText(*r);
            check(pg.I.left + 4 * pg.colW + 2 * cw, pg.F, block, right);
        }
        if (pg.kind == kPageErrorTable && !t.szBurdenTable.empty()) {
            // Centred lines: each, blanks and all, inside the block.
            const int width = (right - 5 * cw) - right * 60 / 100;
            std::vector<std::string> lines = textLines(errorTableText(t.szBurdenTable));
            lines.emplace_back("CURRENT RATIO ERROR TABLE");
            for (const std::string& line : lines)
                if (m_pDC->textWidth(pg.F, line) > width) fits = false;
        }
        if (pg.kind == kPageSummary) {
            // Each cell ends by its column's rule (the row number by its colour swatch), the
            // last column inside the frame.
            std::array<int, 10> x{};
            for (std::size_t c = 0; c < 10; ++c)
                x[c] = pg.I.left + cw / 2 + kSummaryColumnChars[c] * cw;
            const int chars[10] = {5, 6, 16, 16, 16, 16, 9, 9, 19, 0};
            for (std::size_t c = 0; c < 9; ++c)
                checkCell(x[c], kSummaryHeadings[c], x[c + 1] - cw / 2, chars[c] - 1);
            check(x[9], pg.F, kSummaryHeadings[9], right);
            const std::vector<int> rows = summaryRowTests();
            for (std::size_t row = 0; row < rows.size(); ++row) {
                const std::array<std::string, 10> cells = summaryRowTexts(
                    *r, r->tests[static_cast<std::size_t>(rows[row])], static_cast<int>(row));
                checkCell(x[0], cells[0], x[0] + 2 * cw, 2);
                for (std::size_t c = 1; c < 9; ++c)
                    checkCell(x[c] + cw / 2, cells[c], x[c + 1] - cw / 2, chars[c] - 1);
                check(x[9] + cw / 2, pg.F, cells[9], right);
            }
            if (const int bt = summaryBurdenTest(); bt >= 0) {
                const BlockPlace at =
                    summaryBlockPlace(pg, bt, graphSquare(pg, summaryTableBottom(pg)));
                const int bits = r->tests[static_cast<std::size_t>(bt)].uTestType;
                const std::string burden = (bits & kTestBurden) ? burdenText(*r) : std::string();
                const std::string insulation =
                    (bits & kTestInsulation) ? insulationText(*r) : std::string();
                if (at.sideBySide) {
                    const int xb = at.x + 5 * cw;
                    check(xb + 2 * cw, pg.F, burden, right);
                    check(xb + 2 * cw + inkWidth(pg.F, burden) + 4 * cw, pg.F, insulation, right);
                } else {
                    check(at.x + 2 * cw, pg.F, burden + insulation, right);
                }
            }
        }
        if (pg.kind == kPagePlan) {
            check(pg.I.left + 2 * cw, pg.F, planKneeText(r->plan), right);
            for (const std::string& line : planLines(r->plan))
                check(pg.I.left + 2 * cw, pg.F, line, right);
        }
    }

    if (pg.kind == kPageTest || pg.kind == kPageOverlayData) {
        const bool overlayData = pg.kind == kPageOverlayData;
        const std::vector<const TestResult*> tests = pageTests(pg);
        const PointTablesPlace at = pointTablesPlace(pg, tests, overlayData);
        for (const TestResult* t : tests) {
            int dataEnd = 0;
            const PointTable data = dataPointTable(*t, overlayData ? 16 : 17);
            for (int c = 0; c < data.columns; ++c)
                dataEnd =
                    std::max(dataEnd, at.dataLeft + c * at.dataStep + inkWidth(pg.f, data.heading));
            for (std::size_t i = 0; i < data.rows.size(); ++i)
                dataEnd = std::max(dataEnd, at.dataLeft + data.rowColumn[i] * at.dataStep +
                                                inkWidth(pg.f, data.rows[i]));
            // Beside the graph points on the overlay data page, a character clear of them.
            if (dataEnd > (overlayData ? at.graphLeft - cw : right)) fits = false;
            const PointTable graph = graphPointTable(*t);
            for (int c = 0; c < graph.columns; ++c)
                check(at.graphLeft + c * at.graphStep, pg.f, graph.heading, right);
            for (std::size_t i = 0; i < graph.rows.size(); ++i)
                check(at.graphLeft + graph.rowColumn[i] * at.graphStep, pg.f, graph.rows[i], right);
        }
    }

    if (!m_bPrinting && !overlay && pg.kind != kPagePlan) check(pg.W / 4, pg.F, kEditHint, right);
    if (m_bPrinting && pg.kind <= kPageOverlayGraph) {
        const FontSpec footer{"Arial", pg.th * 85 / 100, 400, false};
        check(pg.I.left + 8 * cw, footer, footerText(m_settings.versionText, m_settings.footerLine),
              right - 8 * cw);
    }
    return fits;
}

} // namespace lumo
