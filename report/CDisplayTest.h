#pragma once
// The report renderer: draws one page of a record's report (or of the two records of an
// overlay) onto a Canvas, every size derived from the target rectangle. A page is laid out
// first (PageLayout: every text and rule placed, once) and then drawn from that list. The
// view, printing and the page images use it; the page images only use its graph.

#include "records/luTest.h"
#include "report/Canvas.h"
#include "report/PageLayout.h"
#include "report/ReportSettings.h"

#include <array>
#include <vector>

namespace lumo {

class ReportSource;

// Summary positions that get a row, a colour and a curve on the summary page.
inline constexpr int kSummaryPositions = 10;

class CDisplayTest {
  public:
    explicit CDisplayTest(ReportSettings settings = {});
    virtual ~CDisplayTest() = default;
    CDisplayTest(const CDisplayTest&) = delete;
    CDisplayTest& operator=(const CDisplayTest&) = delete;

    // Remembers the surface, the printing flag and the document (may be null), copies the
    // record and builds the summary order. Called once before drawing.
    void PrepareTest(Canvas* dc, const luTest& record, int printing, const ReportSource* doc);

    // Draws the page with that index of the document's page list into rect. A page number
    // outside the list, or no document, draws nothing.
    void DrawPage(const Rect& rect, int page);

    // What DrawPage draws, as a list: the page in the largest font, up to the page height's
    // share, whose measured texts all fit across the page; or in the font of the given cell
    // height. Empty for a page number outside the list or without a document or surface.
    PageLayout LayoutPage(const Rect& rect, int page) const;
    PageLayout LayoutPage(const Rect& rect, int page, int fontHeight) const;
    // Draws a laid-out page item by item; the graphs where the layout places them.
    void DrawLayout(const PageLayout& layout);

    // The excitation graph of test t in the square; with the summary flag the test is the
    // one of the summary table's row t (none when the table has no such row) and only
    // position 0 draws the frame. Curves are clipped to the plot frame.
    void DrawExcitationGraph(const Rect& square, int t, int summary);

    // Pen and brush in a palette colour / an explicit colour. While printing, silver and
    // white become black. Pens are always solid; the style argument is kept for callers
    // that name one.
    void SelectPaletteColor(int index, int penStyle, int penWidth);
    void SelectColor(Colour colour, int penStyle, int penWidth);
    void DrawBox(const Rect& r, int filled);
    void DrawLine(int x1, int y1, int x2, int y2);

    // Summary order, as PrepareTest built it: the test of each summary position, -1 for none.
    const std::array<int, 20>& rowColours() const { return m_nRowColor; }
    const std::array<int, 20>& tapAtRow() const { return m_nTapAtRow; }

  private:
    // Page state shared by the blocks of one page layout.
    struct Page {
        Rect R, I;
        int W = 0, H = 0;
        FontSpec F, f;
        int th = 0, cw = 0;
        int scw = 0; // the small font's average character width
        int rowH = 0, colW = 0;
        Rect cursor;
        int S = 0; // separator under the header
        int B = 0; // results box bottom
        int kind = 0, test = 0;
        const luTest* rec = nullptr; // the record of the pass being laid out
        PageLayout L;
    };

    // Where the point tables of a page go.
    struct PointTablesPlace {
        int x = 0;         // the split line
        int dataLeft = 0;  // first data point column
        int dataStep = 0;  // from one data point column to the next
        int graphLeft = 0; // graph points title and first column
        int graphTop = 0;  // graph points title
        int graphStep = 0; // to the second graph point column
    };

    // The page without its fonts: frame, kind and test; false when there is no such page.
    bool pageFrame(Page& pg, const Rect& R, int page) const;
    // The height's share of the page font (PageFit.cpp).
    int pageFontShare(const Page& pg) const;
    void setPageFonts(Page& pg, int h) const;
    int headerTop(const Page& pg) const;
    PointTablesPlace pointTablesPlace(const Page& pg, const std::vector<const TestResult*>& tests,
                                      bool overlayData) const;

    // The page's layout (PageCompose.cpp).
    void composePage(Page& pg) const;
    void placeHeader(Page& pg, int T) const;
    void placeOverlayHeader(Page& pg, int T) const;
    // The overlay data page's comparison line of the two records, its text's top at y.
    void placeOverlayCompare(Page& pg, int y) const;
    // A text into the cursor rectangle from (left, top), its ink ending by `right`.
    void text(Page& pg, int left, int top, const std::string& s, int right) const;
    Rect graphSquare(const Page& pg, int baseLine) const;
    void placeHint(Page& pg) const;
    void placeFooter(Page& pg) const;

    // Selects a font on the surface and remembers it for the graph to restore.
    FontMetrics useFont(const FontSpec& font);

    // Blocks (ReportBlocks.cpp).
    int placeSummaryTable(Page& pg) const;
    void placeResultsBox(Page& pg) const;
    void placePointTables(Page& pg, bool overlayData) const;
    void placeErrorTable(Page& pg) const;
    void placePlanList(Page& pg) const;
    void placeNotePad(Page& pg, const Rect& square, int base) const;
    // The burden and insulation block (font, left x, base y b, gap, unit d, side-by-side flag,
    // test); returns its bottom y.
    int DrawBurdenInsulation(Page& pg, const FontSpec& font, int x, int b, int gap, int d,
                             int sideBySide, int test) const;
    struct BlockPlace {
        int x;
        int sideBySide;
    };
    BlockPlace summaryBlockPlace(const Page& pg, int test, const Rect& square) const;
    // The first test with a burden or insulation result, shown on the summary; -1 when none.
    int summaryBurdenTest() const;
    // The tests of the summary table's rows, top to bottom.
    std::vector<int> summaryRowTests() const;
    // The tests whose point tables a page shows: the page's test, of both records on an
    // overlay data page.
    std::vector<const TestResult*> pageTests(const Page& pg) const;

    Canvas* m_pDC = nullptr;
    int m_bPrinting = 0;
    const ReportSource* m_pDoc = nullptr;
    std::array<int, 20> m_nRowColor{};
    std::array<int, 20> m_nTapAtRow{};
    int m_nRows = 0;
    luTest m_Test;
    ReportSettings m_settings;
    FontSpec m_font;        // the font selected last, restored after the graph's labels
    Colour m_brushColour{}; // brush of the last colour selection, restored after hollow boxes
};

} // namespace lumo
