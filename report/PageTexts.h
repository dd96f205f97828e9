#pragma once
// The texts of a report page's blocks, built in one place for drawing them and for measuring
// how wide a page must be (the page font is the largest whose texts fit the page's width).
// They are UTF-8, as the canvas takes them: the record's texts are turned from its code page
// here (core/TextEncoding.h).

#include "records/luTest.h"

#include <array>
#include <string>
#include <vector>

namespace lumo {

// The header block: three columns of lines, top to bottom. `kind` chooses the title line.
struct HeaderTexts {
    std::array<std::vector<std::string>, 3> columns;
};
HeaderTexts headerTexts(const luTest& r, int kind, int test);

// The overlay graph page's header: one line per record and the test number.
struct OverlayHeaderTexts {
    std::string first, second, number;
};
OverlayHeaderTexts overlayHeaderTexts(const luTest& r1, const luTest& r2, int test);

// The overlay data page's comparison line: each record's date and the knee point of its test
// by record 1's knee method, so the two stand side by side ("TEST #1: 05/05/24 12:28:52
// IEEE 30 Deg KNEE: 145.20 V 1.2340 A").
struct OverlayCompareTexts {
    std::string first, second;
};
OverlayCompareTexts overlayCompareTexts(const luTest& r1, const luTest& r2, int test);
// Where the second record's part starts, in page characters from the first's.
inline constexpr int kOverlayCompareSecondChars = 72;

// The results box, cells[column][row]; an empty text is not drawn.
using ResultsBoxTexts = std::array<std::array<std::string, 3>, 6>;
ResultsBoxTexts resultsBoxTexts(const TestResult& t);

// A point table: its heading line, its rows in order, the column each row goes in, and how
// many columns carry the heading (a column the listing breaks into gets the heading even
// when no row follows; see the two builders).
struct PointTable {
    std::string heading;
    std::vector<std::string> rows;
    std::vector<int> rowColumn;
    int columns = 1;
};
// The first 32 data point slots with a current, numbered from 1 across skipped slots; a new
// column after every row n where n + 1 is a multiple of `rowsPerColumn`, with the heading
// unless the slot just listed was the last one.
PointTable dataPointTable(const TestResult& t, int rowsPerColumn);
// The 21 graph points that have a current or a voltage, numbered by slot; a second column
// after slot 11.
PointTable graphPointTable(const TestResult& t);

// The summary table: its column headings, and the texts of the row of test `index` (its own
// number, tap, three knee pairs, name-plate ratio, measured ratio, ratio error, phase, test
// note). A test is called by its own number on every page and export, in whatever order the
// table lists it.
extern const std::array<const char*, 10> kSummaryHeadings;
std::array<std::string, 10> summaryRowTexts(const luTest& r, int index);
// Column lefts of the summary table, in average character widths from its first column.
inline constexpr std::array<int, 10> kSummaryColumnChars = {0, 5, 11, 27, 43, 59, 75, 84, 93, 112};

// The summary's phase cell: the value with its degree sign and polarity marker, or "N/A".
std::string phaseSummaryText(double phase);

// The burden and insulation results, CR-separated, as the blocks draw them.
std::string burdenText(const luTest& r);
std::string insulationText(const luTest& r);

// The error-table page's text: the device's table laid out for the page.
std::string errorTableText(const std::string& table);

// The plan page: the knee point line, then one line per planned test.
std::string planKneeText(const luTestPlan& plan);
std::vector<std::string> planLines(const luTestPlan& plan);

// The printed footer: the version line and the company's web address.
std::string footerText(const std::string& versionText, const std::string& footerLine);

// The screen hint under a record's page.
inline constexpr const char* kEditHint = "(Double click to edit file)";

// Lines of a CR / LF separated text.
std::vector<std::string> textLines(const std::string& text);

} // namespace lumo
