#include "report/CDisplayTest.h"

#include "report/AssessmentPage.h"
#include "report/PageFit.h"
#include "report/PageTexts.h"
#include "report/Palette.h"
#include "report/ReportSource.h"

#include <algorithm>

namespace lumo {

CDisplayTest::CDisplayTest(ReportSettings settings) : m_settings(std::move(settings)) {}

void CDisplayTest::PrepareTest(Canvas* dc, const luTest& record, int printing,
                               const ReportSource* doc) {
    m_pDC = dc;
    m_bPrinting = printing;
    m_pDoc = doc;
    m_Test = record;
    m_nRowColor.fill(0);
    // Position r draws the test of the summary table's row r, so a curve has its row's colour.
    // A position without a row, or whose test an earlier row already drew (a short tap order
    // repeats its last name), draws no curve (-1): every test's curve once.
    m_nTapAtRow.fill(-1);
    const std::vector<int> rows = summaryRowTests();
    for (int r = 0; r < kSummaryPositions; ++r) {
        m_nRowColor[static_cast<std::size_t>(r)] = summaryColourIndex(r);
        if (r >= static_cast<int>(rows.size())) continue;
        const int test = rows[static_cast<std::size_t>(r)];
        if (std::find(rows.begin(), rows.begin() + r, test) == rows.begin() + r)
            m_nTapAtRow[static_cast<std::size_t>(r)] = test;
    }
    m_nRows = kSummaryPositions;
}

void CDisplayTest::SelectColor(Colour colour, int /*penStyle*/, int penWidth) {
    if (m_bPrinting && (colour == paletteColour(kSilver) || colour == paletteColour(kWhite)))
        colour = paletteColour(kBlack);
    m_pDC->setPen(colour, penWidth);
    m_pDC->setBrush(colour);
    m_brushColour = colour;
}

void CDisplayTest::SelectPaletteColor(int index, int penStyle, int penWidth) {
    if (index < 0 || index > 15) index = kBlack;
    SelectColor(paletteColour(index), penStyle, penWidth);
}

void CDisplayTest::DrawBox(const Rect& r, int filled) {
    if (filled) {
        m_pDC->rectangle(r);
        return;
    }
    m_pDC->setNullBrush();
    m_pDC->rectangle(r);
    m_pDC->setBrush(m_brushColour);
}

void CDisplayTest::DrawLine(int x1, int y1, int x2, int y2) {
    m_pDC->line(x1, y1, x2, y2);
}

FontMetrics CDisplayTest::useFont(const FontSpec& font) {
    m_font = font;
    return m_pDC->selectFont(font);
}

void CDisplayTest::text(Page& pg, int left, int top, const std::string& s, unsigned flags) {
    m_pDC->drawText({left, top, pg.I.right, pg.I.bottom}, s, flags);
}

void CDisplayTest::drawOverlayHeader(Page& pg, int T) {
    const OverlayHeaderTexts h = overlayHeaderTexts(m_pDoc->record(0), m_pDoc->record(1), pg.test);
    m_pDC->setTextColour(m_settings.record1Colour);
    text(pg, pg.cursor.left, T, h.first);
    m_pDC->setTextColour(m_settings.record2Colour);
    text(pg, pg.cursor.left, T + pg.th, h.second);
    m_pDC->setTextColour(paletteColour(kBlack));
    text(pg, pg.cursor.left + 55 * pg.cw, T, h.number);
}

void CDisplayTest::drawOverlayCompare(Page& pg, int y) {
    const OverlayCompareTexts c =
        overlayCompareTexts(m_pDoc->record(0), m_pDoc->record(1), pg.test);
    useFont(pg.F);
    const int left = pg.I.left + 5;
    m_pDC->setTextColour(m_settings.record1Colour);
    text(pg, left, y, c.first);
    m_pDC->setTextColour(m_settings.record2Colour);
    text(pg, left + kOverlayCompareSecondChars * pg.cw, y, c.second);
    m_pDC->setTextColour(paletteColour(kBlack));
}

void CDisplayTest::drawHeader(Page& pg, int T) {
    const HeaderTexts h = headerTexts(m_Test, pg.kind, pg.test);
    const int c1 = pg.I.left + 5;
    const int lefts[3] = {c1, c1 + 40 * pg.cw, c1 + 90 * pg.cw};
    for (std::size_t c = 0; c < 3; ++c) {
        int y = T;
        for (const std::string& line : h.columns[c]) {
            text(pg, lefts[c], y, line);
            y += pg.th;
        }
    }
    pg.S = T + 5 * pg.th;
    DrawLine(pg.I.left, pg.S, pg.I.right, pg.S);
}

Rect CDisplayTest::graphSquare(const Page& pg, int baseLine) const {
    const int left = pg.I.left;
    const int top = baseLine + 2 * pg.th;
    const int bottom = pg.I.bottom;
    const int right = pg.kind == kPageOverlayGraph ? pg.I.right : pg.I.right * 55 / 100;
    const int side = std::min(right - left + 1, bottom - top + 1);
    if (side <= 0) return {};
    return {left, top, left + side, top + side};
}

void CDisplayTest::drawHint(const Page& pg) {
    // The hint sits in the strip above the frame's bottom edge; on tall windows the page
    // font no longer fits that strip, so its top moves up to show the whole line.
    const int top = std::min(pg.H - 4, pg.I.bottom - pg.th);
    m_pDC->drawText({pg.W / 4, top, pg.I.right, pg.I.bottom}, kEditHint);
}

void CDisplayTest::drawFooter(const Page& pg) {
    const FontSpec footer{"Arial", pg.th * 85 / 100, 400, false};
    useFont(footer);
    const Rect r{pg.I.left + 8 * pg.cw, pg.I.bottom - 4 * pg.th, pg.I.right - 8 * pg.cw,
                 pg.I.bottom};
    m_pDC->drawText(r, footerText(m_settings.versionText, m_settings.footerLine));
}

void CDisplayTest::DrawPage(const Rect& R, int pageNumber) {
    if (!m_pDC || !m_pDoc) return;
    const auto& list = m_pDoc->pageList();
    if (pageNumber < 0 || pageNumber >= static_cast<int>(list.size())) return;

    Page pg;
    m_page = &pg;
    pg.R = R;
    pg.test = std::clamp(list[static_cast<std::size_t>(pageNumber)].test, 0, kMaxTests - 1);
    pg.kind = list[static_cast<std::size_t>(pageNumber)].kind;
    const bool overlay = m_pDoc->overlayCount() > 0;

    SelectPaletteColor(kBlue, 0, 1);
    if (!m_bPrinting) DrawBox(R, 1); // the blue margin around the screen page
    m_pDC->setTextColour(paletteColour(kBlack));
    m_pDC->setBackgroundColour(paletteColour(kWhite));
    SelectPaletteColor(kBlack, 0, 1);

    pg.I = {R.left + 20, R.top + 20, R.right - 20, R.bottom - 20};
    pg.W = pg.I.right - pg.I.left;
    pg.H = pg.I.bottom - pg.I.top;
    // The height gives the page font its share of the page; a page too narrow for the texts
    // at that size takes the largest size whose texts fit across.
    const int divisor = m_bPrinting ? (overlay ? 68 : 66) : (overlay ? 60 : 50);
    const int h = fitFontHeight(pg.H / divisor, [&](int c) { return pageFitsWidth(pg, c); });
    setPageFonts(pg, h);
    useFont(pg.F);

    if (!m_bPrinting) {
        SelectPaletteColor(kWhite, 0, 1);
        DrawBox(pg.I, 1);
    }
    SelectPaletteColor(kBlack, 0, 1);
    DrawBox(pg.I, 0);

    pg.cursor = pg.I;
    pg.cursor.top = headerTop(pg);

    const int passes = pg.kind == kPageOverlayData ? 2 : 1;
    int base = 0;     // graph base line
    int noteBase = 0; // note pad base line (summary)
    for (int pass = 0; pass < passes; ++pass) {
        useFont(pg.F);
        pg.cursor.left = pg.I.left + 5;
        if (overlay) m_Test = m_pDoc->record(pass);
        const int T = pg.cursor.top;

        if (pg.kind == kPageOverlayGraph) {
            drawOverlayHeader(pg, T);
            base = T + 3 * pg.th;
            break;
        }
        drawHeader(pg, T);
        switch (pg.kind) {
        case kPageSummary: {
            base = noteBase = drawSummaryTable(pg);
            if (const int burdenTest = summaryBurdenTest(); burdenTest >= 0) {
                const BlockPlace at = summaryBlockPlace(pg, burdenTest, graphSquare(pg, base));
                noteBase = DrawBurdenInsulation(pg.F, at.x, base, pg.rowH, pg.W / 10, at.sideBySide,
                                                burdenTest);
            }
            break;
        }
        case kPagePlan:
            drawPlanList(pg);
            break;
        case kPageAssessment:
            if (const Assessment* a = m_pDoc->assessment())
                drawAssessmentBlock(*m_pDC,
                                    {pg.cursor.left, pg.S + pg.th, pg.I.right - 5, pg.I.bottom - 5},
                                    pg.F, *a);
            break;
        default:
            drawResultsBox(pg);
            base = pg.B;
            useFont(pg.f);
            if (pg.kind == kPageTest || pg.kind == kPageOverlayData)
                drawPointTables(pg, pg.kind == kPageOverlayData);
            else if (pg.kind == kPageBurden)
                DrawBurdenInsulation(pg.F, pg.I.left + 4 * pg.colW, pg.B, pg.rowH, pg.colW, 0,
                                     pg.test);
            else if (pg.kind == kPageErrorTable)
                drawErrorTable(pg);
            break;
        }
        if (pg.kind == kPageOverlayData && pass == 0) {
            const int y = pg.I.top + pg.H / 2 - pg.th / 2;
            // Just above the line between the two records, in the room the first record's
            // tables leave: both dates and knees side by side.
            if (overlay) drawOverlayCompare(pg, y - pg.th - pg.th / 8);
            DrawLine(pg.I.left, y, pg.I.right, y);
            pg.cursor.top = pg.I.top + pg.H / 2;
        }
    }

    if (pg.kind != kPageOverlayData && pg.kind != kPagePlan && pg.kind != kPageAssessment) {
        const Rect square = graphSquare(pg, base);
        if (square.width() > 0) {
            if (pg.kind == kPageSummary) {
                const int n = std::clamp(m_Test.numtests, 0, kMaxTests);
                for (int i = 0; i < n; ++i)
                    DrawExcitationGraph(square, i, 1);
            } else {
                DrawExcitationGraph(square, pg.test, 0);
            }
        }
        useFont(pg.F);
        if (pg.kind == kPageSummary) drawNotePad(pg, square, noteBase);
        if (!m_bPrinting && !overlay) drawHint(pg);
        if (m_bPrinting) drawFooter(pg);
    }
    m_page = nullptr;
}

} // namespace lumo
