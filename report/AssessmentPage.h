#pragma once
// The assessment page's block, under the page header: the verdict in large type, the class
// and full winding, then for every tap a heading and one line per check with its numbers.
// FAIL lines (and a NOT OK verdict) are red.

#include "records/Assessment.h"
#include "report/Canvas.h"
#include "report/PageLayout.h"

#include <string>
#include <vector>

namespace lumo {

// One line under the verdict.
struct AssessmentPageLine {
    std::string text;
    bool fail = false; // drawn in red
};

// The lines under the verdict: the class line, then per tap "Test n: TAP (ratio)" and its
// checks (formatCheckLine), indented by two blanks.
std::vector<AssessmentPageLine> assessmentPageLines(const Assessment& assessment);

// Where the block's texts go inside `area`: the verdict at its top in the page font's face
// at up to twice the page font's height, then the lines one cell apart in the page font's
// face at the largest height, up to the page font's, with which every line fits across and
// all of them fit down. Heights shrink to 1 at the least; `fits` says whether everything fit.
struct AssessmentPageLayout {
    FontSpec verdictFont;
    FontSpec lineFont;
    int verdictTop = 0;
    int firstLineTop = 0;
    int lineStep = 0;
    bool fits = true;
};
AssessmentPageLayout assessmentPageLayout(const Canvas& dc, const Rect& area,
                                          const FontSpec& pageFont, const Assessment& assessment);

// Places the block on a page layout, in black and red, its fonts measured on `measure`; the
// text colour is black afterwards. Its texts fit by their own sizes, so the page fit does not
// measure them. Returns the bottom of the last line.
int placeAssessmentBlock(PageLayout& layout, const Canvas& measure, const Rect& area,
                         const FontSpec& pageFont, const Assessment& assessment);

} // namespace lumo
