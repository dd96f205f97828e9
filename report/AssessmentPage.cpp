/*
 * Turns an assessment into a verdict and a list of lines, sizes the two by separate searches, and
 * places them from the top down. The verdict is sized first, because its cell height decides where
 * the lines start and how much room they have. Layout and placement both get their lines from
 * assessmentPageLines, so what was measured is what is drawn.
 */
#include "report/AssessmentPage.h"

#include "core/CFormat.h"
#include "report/PageFit.h"
#include "report/Palette.h"

#include <algorithm>

namespace lumo {
namespace {

constexpr Colour kFailRed{255, 0, 0};

// %g drops trailing zeros: 600 and 5.0 give "600/5", 600 and 1.5 give "600/1.5".
std::string ratioText(int primary, double secondary) {
    return cformat("%d/%g", primary, secondary);
}

int widest(const Canvas& dc, const FontSpec& font, const std::vector<AssessmentPageLine>& lines) {
    int w = 0;
    for (const AssessmentPageLine& l : lines)
        w = std::max(w, dc.textWidth(font, l.text));
    return w;
}

} // namespace

std::vector<AssessmentPageLine> assessmentPageLines(const Assessment& a) {
    std::vector<AssessmentPageLine> lines;
    std::string classLine = "CT class: " + a.ctClass.text;
    if (!a.fullTap.empty())
        classLine += "   Full winding: " + a.fullTap + " (" +
                     ratioText(a.fullPrimary, a.fullSecondary) + ")";
    lines.push_back({classLine, false});
    for (const TapAssessment& tap : a.taps) {
        lines.push_back({"", false});
        std::string heading =
            cformat("Test %d: ", tap.test) + (tap.tap.empty() ? "no tap name" : tap.tap);
        // A tap whose primary is zero or less gets a heading without a ratio.
        if (tap.primary > 0) heading += " (" + ratioText(tap.primary, tap.secondary) + ")";
        lines.push_back({heading, false});
        for (const CheckOutcome& c : tap.checks) {
            lines.push_back({"  " + formatCheckLine(a, tap, c), c.result == CheckResult::Fail});
            // An open check says, under its line, how to give what it misses.
            if (c.result == CheckResult::Inconclusive && !c.remedy.empty())
                lines.push_back({"    To decide it: " + c.remedy, false});
        }
    }
    return lines;
}

AssessmentPageLayout assessmentPageLayout(const Canvas& dc, const Rect& area,
                                          const FontSpec& pageFont, const Assessment& a) {
    AssessmentPageLayout L;
    const std::string verdict = formatVerdictLine(a);
    const std::vector<AssessmentPageLine> lines = assessmentPageLines(a);
    const auto font = [&](int h) {
        FontSpec f = pageFont;
        f.cellHeight = h;
        return f;
    };

    // The lines are not considered here: a large verdict is kept even if the lines must shrink to
    // make room for it.
    const int verdictH = largestFitting(2 * pageFont.cellHeight, [&](int h) {
        return dc.textWidth(font(h), verdict) <= area.width() &&
               dc.measureFont(font(h)).cellHeight <= area.height();
    });
    L.verdictFont = font(verdictH);
    L.verdictTop = area.top;
    const int verdictCell = dc.measureFont(L.verdictFont).cellHeight;
    // Half a line of the verdict's size between it and the lines.
    const int linesTop = area.top + verdictCell + verdictCell / 2;
    // If the verdict uses up the area this is zero or negative. There is at least the class line
    // to place, so no height passes then and fits becomes false.
    const int room = area.bottom - linesTop;
    const int count = static_cast<int>(lines.size());

    const auto linesFit = [&](int h) {
        const FontSpec f = font(h);
        // Empty lines count as full cells, as placement steps over them too. For example, 20 lines
        // in a room of 300 allow a cell height of up to 15.
        return widest(dc, f, lines) <= area.width() && count * dc.measureFont(f).cellHeight <= room;
    };
    const int lineH = largestFitting(pageFont.cellHeight, linesFit);
    L.lineFont = font(lineH);
    L.firstLineTop = linesTop;
    L.lineStep = dc.measureFont(L.lineFont).cellHeight;
    // Both searches can end on a height that still does not fit, so their conditions are tested
    // once more for the chosen fonts.
    L.fits = linesFit(lineH) && dc.textWidth(L.verdictFont, verdict) <= area.width() &&
             verdictCell <= area.height();
    return L;
}

int placeAssessmentBlock(PageLayout& layout, const Canvas& measure, const Rect& area,
                         const FontSpec& pageFont, const Assessment& a) {
    const AssessmentPageLayout L = assessmentPageLayout(measure, area, pageFont, a);
    const Colour black = paletteColour(kBlack);

    layout.selectFont(L.verdictFont);
    layout.textColour(a.overall == Verdict::NotOk ? kFailRed : black);
    layout.text({area.left, L.verdictTop, area.right, area.bottom}, formatVerdictLine(a));

    layout.selectFont(L.lineFont);
    int y = L.firstLineTop;
    for (const AssessmentPageLine& line : assessmentPageLines(a)) {
        if (!line.text.empty()) {
            layout.textColour(line.fail ? kFailRed : black);
            layout.text({area.left, y, area.right, area.bottom}, line.text);
        }
        // The step is taken for empty lines as well, which leaves the blank space above a tap's
        // heading and makes the returned y match the height that was fitted.
        y += L.lineStep;
    }
    layout.textColour(black);
    return y;
}

} // namespace lumo
