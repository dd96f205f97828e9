// The excitation graph: voltage (1 V to 10000 V) against current (0.001 A to 10 A), both on
// four-decade logarithmic axes, with the curve through a test's data points and a square at
// its knee point.

#include "report/CDisplayTest.h"
#include "report/ExcitationPlot.h"
#include "report/Palette.h"
#include "report/ReportSource.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

namespace lumo {
namespace {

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
    // A summary position the table skips (no test on its tap) has no curve either.
    const int summaryTest = summary ? m_nTapAtRow[static_cast<std::size_t>(t)] : t;
    if (summaryTest < 0 && !frame) return;
    const int penWidth = m_bPrinting ? 5 : 2;
    const int half = m_bPrinting ? 10 : 3;
    const FontSpec previous = m_font;

    const FontSpec label = graphLabelFont(sq, m_bPrinting != 0);
    const FontMetrics lm = useFont(label);
    // The screen shades the plot area (white on the summary); paper does not.
    std::optional<Colour> shade;
    if (!m_bPrinting) shade = summary ? paletteColour(kWhite) : kPlotShade;
    const GraphLayout g =
        frame ? drawExcitationFrame(*m_pDC, sq, lm, m_bPrinting != 0, shade) : graphLayout(sq, lm);
    if (frame) m_brushColour = paletteColour(kBlack);

    const int overlayCount = m_pDoc ? m_pDoc->overlayCount() : 0;
    const int records = overlayCount != 0 ? std::min(overlayCount, 2) : 1;
    for (int r = 0; r < records && summaryTest >= 0; ++r) {
        const luTest& rec = m_pDoc ? m_pDoc->record(r) : m_Test;
        const int ti = std::clamp(summaryTest, 0, kMaxTests - 1);
        const TestResult& test = rec.tests[static_cast<std::size_t>(ti)];

        if (overlayCount > 0)
            SelectColor(r == 0 ? m_settings.record1Colour : m_settings.record2Colour, 0, penWidth);
        else if (summary)
            SelectPaletteColor(m_nRowColor[static_cast<std::size_t>(t)], 0, penWidth);
        else
            SelectPaletteColor(kBlack, 0, penWidth);

        const Knee k = kneeFor(m_Test.kneetype, test);
        drawExcitationCurve(*m_pDC, g, std::span(test.dpAmps).first(kDevicePoints),
                            std::span(test.dpVolts).first(kDevicePoints), k.amps, k.volts, half);
    }

    if (!previous.face.empty()) useFont(previous);
}

} // namespace lumo
