// A report page composed as a layout: the background and frame, the header (or the overlay
// header), the blocks of the page kind, the graph's place, the note pad, the screen hint and
// the printed footer, each text with the limit its ink must keep for the page to fit across.

#include "report/CDisplayTest.h"

#include "report/AccuracyPage.h"
#include "report/AssessmentPage.h"
#include "report/PageTexts.h"
#include "report/Palette.h"
#include "report/ReportSource.h"

#include <algorithm>

namespace lumo {

void CDisplayTest::text(Page& pg, int left, int top, const std::string& s, int right) const {
    pg.L.text({left, top, pg.I.right, pg.I.bottom}, s, {TextFit::Ink, right});
}

void CDisplayTest::placeOverlayHeader(Page& pg, int T) const {
    const OverlayHeaderTexts h = overlayHeaderTexts(m_pDoc->record(0), m_pDoc->record(1), pg.test);
    pg.L.textColour(m_settings.record1Colour);
    text(pg, pg.cursor.left, T, h.first, pg.I.right);
    pg.L.textColour(m_settings.record2Colour);
    text(pg, pg.cursor.left, T + pg.th, h.second, pg.I.right);
    pg.L.textColour(paletteColour(kBlack));
    text(pg, pg.cursor.left + 55 * pg.cw, T, h.number, pg.I.right);
}

void CDisplayTest::placeOverlayCompare(Page& pg, int y) const {
    const OverlayCompareTexts c =
        overlayCompareTexts(m_pDoc->record(0), m_pDoc->record(1), pg.test);
    pg.L.selectFont(pg.F);
    const int left = pg.I.left + 5;
    const int second = left + kOverlayCompareSecondChars * pg.cw;
    // The first record's part ends a character before the second's.
    pg.L.textColour(m_settings.record1Colour);
    text(pg, left, y, c.first, second - pg.cw);
    pg.L.textColour(m_settings.record2Colour);
    text(pg, second, y, c.second, pg.I.right);
    pg.L.textColour(paletteColour(kBlack));
}

void CDisplayTest::placeHeader(Page& pg, int T) const {
    const HeaderTexts h = headerTexts(*pg.rec, pg.kind, pg.test);
    const int c1 = pg.I.left + 5;
    const int lefts[3] = {c1, c1 + 40 * pg.cw, c1 + 90 * pg.cw};
    // A header line ends before the characters of the line beside it (the labels there are
    // right-aligned, so their leading blanks give room), the last column's inside the frame.
    // A value longer than its column's pitch runs on, as the fixed-width formats let it.
    const int pitch[2] = {40, 50};
    for (std::size_t c = 0; c < 3; ++c) {
        int y = T;
        for (std::size_t row = 0; row < h.columns[c].size(); ++row) {
            const std::string& line = h.columns[c][row];
            TextFit fit{TextFit::Ink, pg.I.right};
            if (c < 2 && row < h.columns[c + 1].size()) {
                const std::string& next = h.columns[c + 1][row];
                const std::size_t blanks = std::min(next.find_first_not_of(' '), next.size());
                fit.right = lefts[c + 1] + m_pDC->textWidth(pg.F, next.substr(0, blanks));
                fit.cellChars = pitch[c] + static_cast<int>(blanks) - 1;
            }
            pg.L.text({lefts[c], y, pg.I.right, pg.I.bottom}, line, fit);
            y += pg.th;
        }
    }
    pg.S = T + 5 * pg.th;
    pg.L.rule(pg.I.left, pg.S, pg.I.right, pg.S);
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

void CDisplayTest::placeHint(Page& pg) const {
    // The hint sits in the strip above the frame's bottom edge; on tall windows the page
    // font no longer fits that strip, so its top moves up to show the whole line.
    const int top = std::min(pg.H - 4, pg.I.bottom - pg.th);
    pg.L.text({pg.W / 4, top, pg.I.right, pg.I.bottom}, kEditHint, {TextFit::Ink, pg.I.right});
}

void CDisplayTest::placeFooter(Page& pg) const {
    pg.L.selectFont({"Arial", pg.th * 85 / 100, 400, false});
    const Rect r{pg.I.left + 8 * pg.cw, pg.I.bottom - 4 * pg.th, pg.I.right - 8 * pg.cw,
                 pg.I.bottom};
    pg.L.text(r, footerText(m_settings.versionText, m_settings.footerLine),
              {TextFit::Ink, r.right});
}

void CDisplayTest::composePage(Page& pg) const {
    const Rect& R = pg.R;
    const bool overlay = m_pDoc->overlayCount() > 0;
    PageLayout& L = pg.L;

    L.selectColour(paletteColour(kBlue));
    if (!m_bPrinting) L.box(R, true); // the blue margin around the screen page
    L.textColour(paletteColour(kBlack));
    L.background(paletteColour(kWhite));
    L.selectColour(paletteColour(kBlack));
    L.selectFont(pg.F);
    if (!m_bPrinting) {
        L.selectColour(paletteColour(kWhite));
        L.box(pg.I, true);
    }
    L.selectColour(paletteColour(kBlack));
    L.box(pg.I, false);

    pg.cursor = pg.I;
    pg.cursor.top = headerTop(pg);

    const int passes = pg.kind == kPageOverlayData ? 2 : 1;
    int base = 0;     // graph base line
    int noteBase = 0; // note pad base line (summary)
    for (int pass = 0; pass < passes; ++pass) {
        L.selectFont(pg.F);
        pg.cursor.left = pg.I.left + 5;
        pg.rec = overlay ? &m_pDoc->record(pass) : &m_Test;
        const int T = pg.cursor.top;

        if (pg.kind == kPageOverlayGraph) {
            placeOverlayHeader(pg, T);
            base = T + 3 * pg.th;
            break;
        }
        placeHeader(pg, T);
        switch (pg.kind) {
        case kPageSummary: {
            base = noteBase = placeSummaryTable(pg);
            if (const int burdenTest = summaryBurdenTest(); burdenTest >= 0) {
                const BlockPlace at = summaryBlockPlace(pg, burdenTest, graphSquare(pg, base));
                noteBase = DrawBurdenInsulation(pg, pg.F, at.x, base, pg.rowH, pg.W / 10,
                                                at.sideBySide, burdenTest);
            }
            break;
        }
        case kPagePlan:
            placePlanList(pg);
            break;
        case kPageAssessment:
            if (const Assessment* a = m_pDoc->assessment())
                placeAssessmentBlock(
                    L, *m_pDC, {pg.cursor.left, pg.S + pg.th, pg.I.right - 5, pg.I.bottom - 5},
                    pg.F, *a);
            break;
        case kPageAccuracy:
            if (const AccuracyReport* a = m_pDoc->accuracy())
                placeAccuracyBlock(L, *m_pDC,
                                   {pg.cursor.left, pg.S + pg.th, pg.I.right - 5, pg.I.bottom - 5},
                                   pg.F, *a);
            break;
        default:
            placeResultsBox(pg);
            base = pg.B;
            L.selectFont(pg.f);
            if (pg.kind == kPageTest || pg.kind == kPageOverlayData)
                placePointTables(pg, pg.kind == kPageOverlayData);
            else if (pg.kind == kPageBurden)
                DrawBurdenInsulation(pg, pg.F, pg.I.left + 4 * pg.colW, pg.B, pg.rowH, pg.colW, 0,
                                     pg.test);
            else if (pg.kind == kPageErrorTable)
                placeErrorTable(pg);
            break;
        }
        if (pg.kind == kPageOverlayData && pass == 0) {
            const int y = pg.I.top + pg.H / 2 - pg.th / 2;
            // Just above the line between the two records, in the room the first record's
            // tables leave: both dates and knees side by side.
            if (overlay) placeOverlayCompare(pg, y - pg.th - pg.th / 8);
            L.rule(pg.I.left, y, pg.I.right, y);
            pg.cursor.top = pg.I.top + pg.H / 2;
        }
    }

    if (pg.kind != kPageOverlayData && pg.kind != kPagePlan && pg.kind != kPageAssessment &&
        pg.kind != kPageAccuracy) {
        const Rect square = graphSquare(pg, base);
        if (square.width() > 0) {
            if (pg.kind == kPageSummary) {
                const int n = std::clamp(m_Test.numtests, 0, kMaxTests);
                for (int i = 0; i < n; ++i)
                    L.graph(square, i, 1);
            } else {
                L.graph(square, pg.test, 0);
            }
        }
        L.selectFont(pg.F);
        if (pg.kind == kPageSummary) placeNotePad(pg, square, noteBase);
        if (!m_bPrinting && !overlay) placeHint(pg);
        if (m_bPrinting) placeFooter(pg);
    }
}

} // namespace lumo
