// The excitation graph: voltage (1 V to 10000 V) against current (0.001 A to 10 A), both on
// four-decade logarithmic axes, with the curve through a test's data points and a square at
// its knee point.

#include "report/CDisplayTest.h"
#include "report/GraphGeometry.h"
#include "report/Palette.h"
#include "report/ReportSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumo {
namespace {

const char* const kVoltLabels[5] = {"    1 V", "   10 V", " 100 V", "1000 V", "10000 V"};
const char* const kAmpLabels[5] = {" .001 A", " .01 A", " 0.1 A", " 1.0 A", "  10 A"};

struct Knee {
    double volts, amps;
};

Knee kneeFor(int kneetype, const TestResult& t) {
    if (kneetype == 1) return {t.fKneeVtg30, t.fKneeCur30};
    if (kneetype == 2) return {t.fKneeVtg45, t.fKneeCur45};
    return {t.fKneeVtg10, t.fKneeCur10};
}

} // namespace

void CDisplayTest::DrawExcitationGraph(const Rect& sq, int t, int summary) {
    if (!m_pDC) return;
    // The summary shows the ten positions its table and colours cover; tests beyond them
    // have their own pages.
    if (summary && (t < 0 || t >= kSummaryPositions)) return;
    if (!summary && (t < 0 || t >= kMaxTests)) return;

    const bool frame = !(summary && t > 0);
    const int penWidth = m_bPrinting ? 5 : 2;
    const int half = m_bPrinting ? 10 : 3;
    const FontSpec previous = m_font;

    const FontSpec label{"Courier New", graphLabelFontHeight(sq, m_bPrinting != 0), 800, true};
    const FontMetrics lm = useFont(label);
    const int gh = lm.cellHeight, gw = lm.avgCharWidth;
    const GraphLayout g = graphLayout(sq, lm);
    const Rect& P = g.plot;
    const int D = g.decade;

    if (frame) {
        m_pDC->drawText(sq, "CT Excitation Plot", kTextCenter);
        if (!m_bPrinting) {
            if (summary)
                SelectPaletteColor(kWhite, 0, 2);
            else
                SelectColor(kPlotShade, 0, 2);
            DrawBox(P, 1);
        }
        SelectPaletteColor(kBlack, 0, penWidth);
        DrawBox(P, 0);
        for (int k = 1; k <= 3; ++k)
            DrawLine(P.left, P.bottom - k * D, P.right, P.bottom - k * D);
        for (int k = 1; k <= 4; ++k)
            DrawLine(P.left + k * D, P.top, P.left + k * D, P.bottom);

        SelectPaletteColor(kBlack, 0, 1);
        for (int d = 0; d <= 4; ++d) {
            m_pDC->textOut(P.left - 8 * gw, P.bottom - d * D - gh / 2, kVoltLabels[d]);
            if (d < 4)
                for (int n = 2; n <= 9; ++n) {
                    const int y = P.bottom - d * D - subDecadeOffset(n, D);
                    DrawLine(P.left, y, P.right, y);
                }
        }
        m_pDC->textOut(P.left - 8 * gw, P.bottom - 3 * D - subDecadeOffset(2, D) - gh / 2,
                       "2000 V");
        for (int d = 0; d <= 4; ++d) {
            const int len = static_cast<int>(std::strlen(kAmpLabels[d]));
            const int x = d < 4 ? P.left + d * D - (len * gw) / 2 : P.left + 4 * D - 6 * gw;
            m_pDC->textOut(x, P.bottom + gh / 2, kAmpLabels[d]);
            if (d < 4)
                for (int n = 2; n <= 9; ++n) {
                    const int x2 = P.left + d * D + subDecadeOffset(n, D);
                    DrawLine(x2, P.top, x2, P.bottom);
                }
        }
    }

    const int overlayCount = m_pDoc ? m_pDoc->overlayCount() : 0;
    const int records = overlayCount != 0 ? std::min(overlayCount, 2) : 1;
    for (int r = 0; r < records; ++r) {
        const luTest& rec = m_pDoc ? m_pDoc->record(r) : m_Test;
        const int ti =
            std::clamp(summary ? m_nTapAtRow[static_cast<std::size_t>(t)] : t, 0, kMaxTests - 1);
        const TestResult& test = rec.tests[static_cast<std::size_t>(ti)];

        if (overlayCount > 0)
            SelectColor(r == 0 ? m_settings.record1Colour : m_settings.record2Colour, 0, penWidth);
        else if (summary)
            SelectPaletteColor(m_nRowColor[static_cast<std::size_t>(t)], 0, penWidth);
        else
            SelectPaletteColor(kBlack, 0, penWidth);

        int first = -1, last = -1;
        for (int i = 0; i < kDevicePoints; ++i) {
            if (test.dpAmps[static_cast<std::size_t>(i)] != 0) {
                if (first < 0) first = i;
                last = i;
            }
        }
        GraphPointXY prev{};
        for (int i = 0; i < kDevicePoints; ++i) {
            const GraphPointXY p = mapCurvePoint(g, test.dpAmps[static_cast<std::size_t>(i)],
                                                 test.dpVolts[static_cast<std::size_t>(i)]);
            if (i > first && i <= last) DrawLine(prev.x, prev.y, p.x, p.y);
            prev = p;
        }

        // A knee the analysis did not find is stored as 0 and has no place on a log scale:
        // no marker for it.
        const Knee k = kneeFor(m_Test.kneetype, test);
        if (k.volts > 0 && k.amps > 0 && std::isfinite(k.volts) && std::isfinite(k.amps)) {
            const GraphPointXY c = mapGraphPoint(g, k.amps, k.volts);
            DrawBox({c.x - half, c.y - half, c.x + half, c.y + half}, 1);
        }
    }

    if (!previous.face.empty()) useFont(previous);
}

} // namespace lumo
