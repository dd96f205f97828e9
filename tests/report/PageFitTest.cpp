// The page font fits the page: on every page kind of the sample records, at window sizes from
// 640 x 480 to 3840 x 2160 and aspect ratios from 1:2 to 3:1, and on printed portrait and
// landscape pages, every text lies inside the page frame (and inside the rectangle it is drawn
// into, so nothing is clipped away), no two texts overlap (nor their opaque backgrounds, which
// cover their characters), and no table rule runs through a text.

#include "report/PageFit.h"
#include "report/GuiApplication.h"
#include "report/PainterCanvas.h"
#include "report/ReportPage.h"
#include "tests/report/SampleDocuments.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <sstream>

namespace lumo {
namespace {

using test::Documents;

const Documents& documents() {
    return test::sampleDocuments();
}

struct PageSize {
    int width, height;
    bool printing;
};

// Windows of every usual size and of the extreme shapes; printed pages at 300 dots per inch
// (Letter and A4 printable areas, both ways round) and the 600-dpi page of the layout rules.
const PageSize kSizes[] = {
    {640, 480, false},   {800, 600, false},   {900, 1000, false},  {1024, 768, false},
    {1280, 1024, false}, {1400, 1000, false}, {1920, 1080, false}, {2560, 1440, false},
    {3840, 2160, false}, {640, 1280, false},  {1080, 2160, false}, {1920, 640, false},
    {3840, 1280, false}, {1000, 1000, false}, {2400, 1000, false}, {2400, 3150, true},
    {3150, 2400, true},  {2362, 3390, true},  {3390, 2362, true},  {4800, 6600, true},
    {6600, 4800, true},
};

bool overlaps(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool inside(const Rect& a, const Rect& outer) {
    return a.left >= outer.left && a.right <= outer.right && a.top >= outer.top &&
           a.bottom <= outer.bottom;
}

std::string describe(const Rect& r) {
    std::ostringstream s;
    s << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
    return s.str();
}

std::string lineOf(const DrawOp& op, std::size_t i) {
    std::size_t start = 0;
    for (std::size_t k = 0; k < i; ++k) {
        const std::size_t cr = op.text.find_first_of("\r\n", start);
        if (cr == std::string::npos) return op.text;
        start = cr + 1;
        if (op.text[cr] == '\r' && start < op.text.size() && op.text[start] == '\n') ++start;
    }
    return op.text.substr(start, op.text.find_first_of("\r\n", start) - start);
}

// Every way the page's texts fail to fit, one line each; empty when the page fits.
std::vector<std::string> fitProblems(const RecordingCanvas& c, const Rect& frame) {
    struct Placed {
        Rect ink;
        std::string text;
        bool graphLabel;
    };
    std::vector<Placed> placed;
    std::vector<std::string> problems;
    for (const DrawOp& op : c.ops()) {
        if (op.kind != DrawOp::Text && op.kind != DrawOp::TextOut) continue;
        const bool graphLabel = op.kind == DrawOp::TextOut && op.font.weight == 800;
        for (std::size_t i = 0; i < op.lines.size(); ++i) {
            const Rect& ink = op.lines[i];
            if (ink.width() <= 0) continue;
            const std::string text = op.text.find_first_of("\r\n") == std::string::npos
                                         ? op.text
                                         : lineOf(op, i) + " (line " + std::to_string(i) + ")";
            if (!inside(ink, frame))
                problems.push_back("'" + text + "' " + describe(ink) + " leaves the frame " +
                                   describe(frame));
            else if (op.kind == DrawOp::Text && !inside(ink, op.rect))
                problems.push_back("'" + text + "' " + describe(ink) + " is clipped by " +
                                   describe(op.rect));
            for (const Placed& p : placed) {
                // The graph's lowest voltage label sits half a cell above the plot's bottom
                // edge and its first current label half a cell below: with an odd cell height
                // the two cells share their last and first unit row, which holds no ink of
                // their digits and letters.
                if (graphLabel && p.graphLabel &&
                    std::min(ink.bottom, p.ink.bottom) - std::max(ink.top, p.ink.top) <= 1)
                    continue;
                if (overlaps(ink, p.ink))
                    problems.push_back("'" + text + "' overlaps '" + p.text + "'");
            }
            placed.push_back({ink, text, graphLabel});
        }
    }
    // Rules of the tables and blocks (one unit wide; the graph's curves and decade lines are
    // wider and its sub-decade lines stay inside the plot, clear of its labels).
    for (const DrawOp& op : c.ofKind(DrawOp::Line)) {
        if (op.penWidth != 1 || op.nullPen) continue;
        for (const Placed& p : placed) {
            const Rect& r = p.ink;
            const bool vertical = op.x1 == op.x2 && op.x1 > r.left && op.x1 < r.right &&
                                  std::max(op.y1, op.y2) > r.top &&
                                  std::min(op.y1, op.y2) < r.bottom;
            const bool horizontal = op.y1 == op.y2 && op.y1 > r.top && op.y1 < r.bottom &&
                                    std::max(op.x1, op.x2) > r.left &&
                                    std::min(op.x1, op.x2) < r.right;
            if (vertical || horizontal)
                problems.push_back("a rule from (" + std::to_string(op.x1) + "," +
                                   std::to_string(op.y1) + ") to (" + std::to_string(op.x2) + "," +
                                   std::to_string(op.y2) + ") runs through '" + p.text + "'");
        }
    }
    return problems;
}

// The page drawn as the view (screen) or the printer (logo band first) draws it.
RecordingCanvas drawAt(const RecordReport& doc, int page, const PageSize& s,
                       const Canvas* measure = nullptr) {
    RecordingCanvas canvas(measure);
    DrawReportPage(canvas, doc, {0, 0, s.width, s.height}, page, s.printing, ReportSettings{},
                   QImage());
    return canvas;
}

Rect frameOf(const PageSize& s) {
    const int top = s.printing ? logoBandHeight({0, 0, s.width, s.height}) : 0;
    return {20, top + 20, s.width - 20, s.height - 20};
}

void expectEveryPageFits(const Canvas* measure, const std::vector<PageSize>& sizes) {
    const Documents& d = documents();
    for (std::size_t di = 0; di < d.docs.size(); ++di) {
        const RecordReport& doc = *d.docs[di];
        for (int page = 0; page < static_cast<int>(doc.pageList().size()); ++page) {
            for (const PageSize& s : sizes) {
                const RecordingCanvas c = drawAt(doc, page, s, measure);
                const std::vector<std::string> problems = fitProblems(c, frameOf(s));
                EXPECT_TRUE(problems.empty())
                    << d.names[di] << " page " << page << " (kind "
                    << doc.pageList()[static_cast<std::size_t>(page)].kind << ") at " << s.width
                    << "x" << s.height << (s.printing ? " printed" : " on the screen") << ": "
                    << problems.size() << " problems, first: " << problems.front();
            }
        }
    }
}

TEST(PageFit, EveryPageKindFitsEverySizeOnTheModelFont) {
    expectEveryPageFits(nullptr, std::vector<PageSize>(std::begin(kSizes), std::end(kSizes)));
}

TEST(PageFit, EveryPageKindFitsWithTheRealFonts) {
    // The installed faces advance by fractions of a unit per character, which a layout in
    // whole average widths must absorb.
    ensureGuiApplication();
    QImage image(8, 8, QImage::Format_RGB32);
    QPainter painter(&image);
    const PainterCanvas fonts(painter);
    expectEveryPageFits(&fonts, {{640, 480, false},
                                 {800, 560, false},
                                 {900, 1000, false},
                                 {1400, 1000, false},
                                 {1920, 640, false},
                                 {2400, 3150, true},
                                 {3150, 2400, true}});
}

// The page font of the first text of a page (the header's, or the overlay header's).
int pageFont(const RecordingCanvas& c) {
    for (const DrawOp& op : c.ops())
        if (op.kind == DrawOp::Text) return op.font.cellHeight;
    return 0;
}

TEST(PageFit, LandscapePagesKeepTheFontOfTheirHeight) {
    // Where the texts fit at the height's share, the width takes nothing away.
    const Documents& d = documents();
    const PageSize sizes[] = {{1400, 1000, false}, {1920, 1080, false}, {2560, 1440, false},
                              {3300, 2550, true},  {3390, 2362, true},  {6600, 4800, true}};
    for (std::size_t di = 0; di < d.docs.size(); ++di) {
        const RecordReport& doc = *d.docs[di];
        const bool overlay = doc.overlayCount() > 0;
        for (int page = 0; page < static_cast<int>(doc.pageList().size()); ++page) {
            const int kind = doc.pageList()[static_cast<std::size_t>(page)].kind;
            for (const PageSize& s : sizes) {
                if (kind == kPageOverlayData && s.width == 1400) continue; // see below
                const Rect I = frameOf(s);
                const int divisor = s.printing ? (overlay ? 68 : 66) : (overlay ? 60 : 50);
                EXPECT_EQ(pageFont(drawAt(doc, page, s)), I.height() / divisor)
                    << d.names[di] << " page " << page << " at " << s.width << "x" << s.height;
            }
        }
    }
    // The overlay data page places its graph points at 69 % of the frame, and their second
    // column ends inside the frame only with a smaller font than the height's share on a
    // 1400 x 1000 window; a narrow window makes every page smaller.
    const RecordReport& overlay = *d.docs[2];
    EXPECT_LT(pageFont(drawAt(overlay, 1, {1400, 1000, false})), 960 / 60);
    EXPECT_LT(pageFont(drawAt(*d.docs[0], 0, {900, 1000, false})), 960 / 50);
}

TEST(PageFit, FontHeightIsTheLargestThatFits) {
    const struct {
        int heightFit, widest;
        int expected;
    } cases[] = {{19, 25, 19}, {19, 19, 19}, {19, 12, 12}, {19, 1, 1}, {19, 0, 1}, {0, 5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(fitFontHeight(c.heightFit, [&](int h) { return h <= c.widest; }), c.expected)
            << c.heightFit << " " << c.widest;
}

} // namespace
} // namespace lumo
