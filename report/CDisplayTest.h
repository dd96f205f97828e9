#pragma once
// The report renderer: draws one page of a record's report (or of the two records of an
// overlay) onto a Canvas, every size derived from the target rectangle. The view, printing
// and the page images use it; the page images only use its graph.

#include "records/luTest.h"
#include "report/Canvas.h"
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

    // The excitation graph of test t in the square; with the summary flag the test is the
    // one of the summary table's row t (none when the table has no such row) and only
    // position 0 draws the frame. Curves are clipped to the plot frame.
    void DrawExcitationGraph(const Rect& square, int t, int summary);

    // The burden and insulation block; returns its bottom y.
    int DrawBurdenInsulation(const FontSpec& font, int x, int b, int gap, int d, int sideBySide,
                             int test);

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
    // Page state shared by the blocks of one DrawPage.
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

    // Page fonts (PageFit.cpp). The page font is the largest, up to the page height's share,
    // whose texts all fit the page's width.
    void setPageFonts(Page& pg, int h) const;
    bool pageFitsWidth(const Page& pg, int h) const;
    int inkWidth(const FontSpec& font, const std::string& text) const;
    int headerTop(const Page& pg) const;
    PointTablesPlace pointTablesPlace(const Page& pg, const std::vector<const TestResult*>& tests,
                                      bool overlayData) const;
    int summaryTableBottom(const Page& pg) const;

    FontMetrics useFont(const FontSpec& font);
    void drawHeader(Page& pg, int T);
    void drawOverlayHeader(Page& pg, int T);
    // The overlay data page's comparison line of the two records, its text's top at y.
    void drawOverlayCompare(Page& pg, int y);
    void text(Page& pg, int left, int top, const std::string& s, unsigned flags = kTextLeft);
    Rect graphSquare(const Page& pg, int baseLine) const;
    void drawHint(const Page& pg);
    void drawFooter(const Page& pg);

    // Blocks (ReportBlocks.cpp).
    int drawSummaryTable(Page& pg);
    void drawResultsBox(Page& pg);
    void drawPointTables(Page& pg, bool overlayData);
    void drawErrorTable(Page& pg);
    void drawPlanList(Page& pg);
    void drawNotePad(const Page& pg, const Rect& square, int base);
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
    Page* m_page = nullptr; // the page being drawn, for the blocks' frame-relative measures
};

} // namespace lumo
