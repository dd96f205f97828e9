#include "report/CDisplayTest.h"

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
    // Position r draws the test of the summary table's row r, so a curve has its row's colour;
    // a position without a row draws no curve (-1). The rows list each test once.
    m_nTapAtRow.fill(-1);
    const std::vector<int> rows = summaryRowTests();
    for (int r = 0; r < kSummaryPositions; ++r) {
        m_nRowColor[static_cast<std::size_t>(r)] = summaryColourIndex(r);
        if (r < static_cast<int>(rows.size()))
            m_nTapAtRow[static_cast<std::size_t>(r)] = rows[static_cast<std::size_t>(r)];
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

bool CDisplayTest::pageFrame(Page& pg, const Rect& R, int pageNumber) const {
    if (!m_pDC || !m_pDoc) return false;
    const auto& list = m_pDoc->pageList();
    if (pageNumber < 0 || pageNumber >= static_cast<int>(list.size())) return false;
    pg.R = R;
    pg.test = std::clamp(list[static_cast<std::size_t>(pageNumber)].test, 0, kMaxTests - 1);
    pg.kind = list[static_cast<std::size_t>(pageNumber)].kind;
    pg.I = {R.left + 20, R.top + 20, R.right - 20, R.bottom - 20};
    pg.W = pg.I.right - pg.I.left;
    pg.H = pg.I.bottom - pg.I.top;
    return true;
}

PageLayout CDisplayTest::LayoutPage(const Rect& R, int pageNumber, int fontHeight) const {
    Page pg;
    if (!pageFrame(pg, R, pageNumber)) return {};
    setPageFonts(pg, fontHeight);
    composePage(pg);
    return std::move(pg.L);
}

PageLayout CDisplayTest::LayoutPage(const Rect& R, int pageNumber) const {
    Page pg;
    if (!pageFrame(pg, R, pageNumber)) return {};
    // The height gives the page font its share of the page; a page too narrow for the texts
    // at that size takes the largest size whose texts fit across.
    const int h = fitFontHeight(pageFontShare(pg), [&](int c) {
        Page candidate = pg;
        setPageFonts(candidate, c);
        composePage(candidate);
        return candidate.L.fitsWidth(*m_pDC);
    });
    setPageFonts(pg, h);
    composePage(pg);
    return std::move(pg.L);
}

void CDisplayTest::DrawPage(const Rect& R, int pageNumber) {
    const PageLayout layout = LayoutPage(R, pageNumber);
    if (layout.items().empty()) return;
    // The passes of an overlay page work on the records of the document; the copy keeps the
    // record of the last pass, whose knee method the overlay graph marks.
    if (m_pDoc->overlayCount() > 0) {
        const int kind = m_pDoc->pageList()[static_cast<std::size_t>(pageNumber)].kind;
        m_Test = m_pDoc->record(kind == kPageOverlayData ? 1 : 0);
    }
    DrawLayout(layout);
}

void CDisplayTest::DrawLayout(const PageLayout& layout) {
    if (!m_pDC) return;
    for (const PageItem& item : layout.items()) {
        if (const auto* t = std::get_if<PlacedText>(&item)) {
            if (t->atPoint)
                m_pDC->textOut(t->rect.left, t->rect.top, t->text);
            else
                m_pDC->drawText(t->rect, t->text, t->flags);
        } else if (const auto* r = std::get_if<PlacedRule>(&item)) {
            DrawLine(r->x1, r->y1, r->x2, r->y2);
        } else if (const auto* b = std::get_if<PlacedBox>(&item)) {
            DrawBox(b->rect, b->filled ? 1 : 0);
        } else if (const auto* c = std::get_if<ColourChoice>(&item)) {
            SelectColor(c->colour, 0, c->penWidth);
        } else if (const auto* f = std::get_if<FontChoice>(&item)) {
            useFont(f->font);
        } else if (const auto* tc = std::get_if<TextColourChoice>(&item)) {
            m_pDC->setTextColour(tc->colour);
        } else if (const auto* bg = std::get_if<BackgroundChoice>(&item)) {
            m_pDC->setBackgroundColour(bg->colour);
        } else if (const auto* g = std::get_if<GraphPlace>(&item)) {
            DrawExcitationGraph(g->square, g->test, g->summary);
        }
    }
}

} // namespace lumo
