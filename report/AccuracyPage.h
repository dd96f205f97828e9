#pragma once
// The Accuracy page's block, under the page header: the class and the exciting power factor,
// then for every tap its heading, turns ratio, Rct and burden, a table of its errors at each
// current with the class's limit and the result beside every row, the effective ALF, the
// largest burden and the C-class equivalent, and the device's own error table beside the
// ranges computed for its burdens. FAIL cells are red, INCONCLUSIVE ones amber.

#include "records/Accuracy.h"
#include "records/AccuracyText.h"
#include "report/Canvas.h"
#include "report/PageLayout.h"

#include <array>
#include <string>
#include <vector>

namespace lumo {

// One line of the block: a text, or a row of the table (its headings or a point).
struct AccuracyPageLine {
    enum class Kind { Text, Headings, Row };
    Kind kind = Kind::Text;
    std::string text;  // Text
    AccuracyRow cells; // Headings, Row
    CheckResult result = CheckResult::NotApplicable;
};
std::vector<AccuracyPageLine> accuracyPageLines(const AccuracyReport& report);

// Where the block's texts go inside `area`: one font, the page font's face at the largest
// height up to the page font's with which every line and the table fit across and all the
// lines fit down (1 at the least; `fits` says whether that held). The table's columns start at
// `columns` (x), each as wide as its widest cell and two average characters apart; under its
// headings the table leaves `headingGap` with the rule in its middle.
// A page wider than the block needs flows the taps into page columns side by side, `pitch`
// apart, when that lets the font be larger: the class line runs across the top, and each tap
// (its table and the device's tables under it) stays whole in one column. `lineColumn` gives
// each line's page column; `columns` and `tableRight` are those of the first. maxColumns caps
// the page columns tried (1: one column, as a narrow page has).
struct AccuracyPageLayout {
    FontSpec font;
    int top = 0;
    int lineStep = 0;
    int headingGap = 0;
    std::array<int, kAccuracyColumns> columns{};
    int tableRight = 0;
    bool fits = true;
    int pageColumns = 1;
    int pitch = 0;
    std::vector<int> lineColumn;
};
AccuracyPageLayout accuracyPageLayout(const Canvas& dc, const Rect& area, const FontSpec& pageFont,
                                      const AccuracyReport& report, int maxColumns = 3);

// Places the block on a page layout, its font measured on `measure`: texts, the table's cells,
// a rule under its headings and a box round it; the text colour is black afterwards. Its texts
// fit by their own size, so the page fit does not measure them. Returns the bottom of the last
// line.
int placeAccuracyBlock(PageLayout& layout, const Canvas& measure, const Rect& area,
                       const FontSpec& pageFont, const AccuracyReport& report);

} // namespace lumo
