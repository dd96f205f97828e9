// A page is laid out once, and that list is both what is drawn and what the page fit measures:
// every text the renderer draws (the graphs' labels aside) is a text of the layout, in its
// font and place; at the font the fit chose, each measured text's ink, as the canvas places
// it, ends by its limit; one size up, some measured text's ink passes it, so the fit took the
// largest size that fits. On the sample records, at widths from narrow to wide, with the
// model font and the installed faces.

#include "report/GuiApplication.h"
#include "report/PageLayout.h"
#include "report/PainterCanvas.h"
#include "report/ReportFormat.h"
#include "tests/report/SampleDocuments.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace lumo {
namespace {

struct PageSize {
    int width, height;
    bool printing;
};

const PageSize kModelSizes[] = {
    {320, 1000, false},  {400, 1000, false},  {560, 1000, false},  {720, 1000, false},
    {900, 1000, false},  {1100, 1000, false}, {1400, 1000, false}, {1900, 1000, false},
    {2600, 1000, false}, {1300, 3150, true},  {2400, 3150, true},  {3150, 2400, true},
};
const PageSize kRealFontSizes[] = {
    {560, 1000, false}, {900, 1000, false}, {1400, 1000, false}, {2400, 3150, true}};

// The texts drawn outside the graphs (whose labels are in the extra-bold label font).
std::vector<DrawOp> pageTexts(const RecordingCanvas& c) {
    std::vector<DrawOp> out;
    for (const DrawOp& op : c.ops())
        if ((op.kind == DrawOp::Text || op.kind == DrawOp::TextOut) && op.font.weight != 800)
            out.push_back(op);
    return out;
}

// Whether the fit measures this text (a cell value longer than its column is not).
bool measured(const PlacedText& t) {
    if (t.fit.rule == TextFit::None) return false;
    if (t.fit.cellChars < 0) return true;
    const std::size_t last = t.text.find_last_not_of(' ');
    return last != std::string::npos &&
           longestLineChars(std::string_view(t.text).substr(0, last + 1)) <= t.fit.cellChars;
}

// The measured texts whose drawn ink passes their limit, described.
std::vector<std::string> drawnOverflows(const std::vector<const PlacedText*>& placed,
                                        const std::vector<DrawOp>& drawn) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < placed.size() && i < drawn.size(); ++i) {
        if (!measured(*placed[i])) continue;
        for (const Rect& ink : drawn[i].lines)
            if (ink.width() > 0 && ink.right > placed[i]->fit.right)
                out.push_back("'" + drawn[i].text + "' ends at " + std::to_string(ink.right) +
                              ", limit " + std::to_string(placed[i]->fit.right));
    }
    return out;
}

int pageFontHeight(const PageLayout& layout) {
    for (const PageItem& item : layout.items())
        if (const auto* f = std::get_if<FontChoice>(&item)) return f->font.cellHeight;
    return 0;
}

void expectDrawingAndFitAgree(const Canvas* measure, const std::vector<PageSize>& sizes) {
    const test::Documents& d = test::sampleDocuments();
    for (std::size_t di = 0; di < d.docs.size(); ++di) {
        const RecordReport& doc = *d.docs[di];
        const bool overlay = doc.overlayCount() > 0;
        for (int page = 0; page < static_cast<int>(doc.pageList().size()); ++page)
            for (const PageSize& s : sizes) {
                SCOPED_TRACE(d.names[di] + " page " + std::to_string(page) + " at " +
                             std::to_string(s.width) + "x" + std::to_string(s.height) +
                             (s.printing ? " printed" : " on the screen"));
                const Rect R{0, 0, s.width, s.height};
                RecordingCanvas canvas(measure);
                CDisplayTest renderer;
                renderer.PrepareTest(&canvas, doc.record(0), s.printing ? 1 : 0, &doc);
                const PageLayout layout = renderer.LayoutPage(R, page);
                renderer.DrawPage(R, page);

                const std::vector<const PlacedText*> placed = layout.texts();
                const std::vector<DrawOp> drawn = pageTexts(canvas);
                ASSERT_EQ(drawn.size(), placed.size());
                for (std::size_t i = 0; i < placed.size(); ++i) {
                    const PlacedText& t = *placed[i];
                    EXPECT_EQ(drawn[i].text, t.text);
                    EXPECT_EQ(drawn[i].font, t.font) << t.text;
                    EXPECT_EQ(drawn[i].kind, t.atPoint ? DrawOp::TextOut : DrawOp::Text);
                    if (t.atPoint)
                        EXPECT_EQ(std::make_pair(drawn[i].x1, drawn[i].y1),
                                  std::make_pair(t.rect.left, t.rect.top));
                    else
                        EXPECT_EQ(drawn[i].rect, t.rect) << t.text;
                }

                const int h = pageFontHeight(layout);
                if (h > 1) {
                    const std::vector<std::string> over = drawnOverflows(placed, drawn);
                    EXPECT_TRUE(over.empty()) << over.size() << " texts, first " << over.front();
                }
                const int share =
                    (s.height - 40) / (s.printing ? (overlay ? 68 : 66) : (overlay ? 60 : 50));
                if (h >= share) continue;
                // One size up does not fit: drawn, some measured text passes its limit.
                const PageLayout larger = renderer.LayoutPage(R, page, h + 1);
                RecordingCanvas tried(measure);
                renderer.PrepareTest(&tried, doc.record(0), s.printing ? 1 : 0, &doc);
                renderer.DrawLayout(larger);
                EXPECT_FALSE(drawnOverflows(larger.texts(), pageTexts(tried)).empty())
                    << "the page fits at " << h + 1 << " too";
            }
    }
}

TEST(PageLayoutFit, DrawingAndFitAgreeOnTheModelFont) {
    expectDrawingAndFitAgree(nullptr, {std::begin(kModelSizes), std::end(kModelSizes)});
}

TEST(PageLayoutFit, DrawingAndFitAgreeWithTheRealFonts) {
    ensureGuiApplication();
    QImage image(8, 8, QImage::Format_RGB32);
    QPainter painter(&image);
    const PainterCanvas fonts(painter);
    expectDrawingAndFitAgree(&fonts, {std::begin(kRealFontSizes), std::end(kRealFontSizes)});
}

TEST(PageLayoutFit, EachRuleMeasuresItsText) {
    // Model font of cell height 10: a character is 5.3 units, a line rounded once.
    const RecordingCanvas measure;
    const FontSpec font{"Courier New", 10, 700, true};
    const struct {
        const char* text;
        TextFit fit;
        bool fits;
    } cases[] = {
        {"ABCDEFGHIJ", {TextFit::Ink, 100 + 53}, true}, // ten characters: 53 units
        {"ABCDEFGHIJ", {TextFit::Ink, 100 + 52}, false},
        {"ABCDEFGHIJ      ", {TextFit::Ink, 100 + 53}, true},  // padding blanks show nothing
        {"ABC\rABCDEFGHIJK", {TextFit::Ink, 100 + 53}, false}, // the widest line counts
        {"ABCDEFGHIJ", {TextFit::None, 100}, true},
        // A cell value longer than its column runs on: not measured.
        {"ABCDEFGHIJ", {TextFit::Ink, 100 + 10, 9}, true},
        {"ABCDEFGHIJ", {TextFit::Ink, 100 + 10, 10}, false},
        {"          ", {TextFit::Ink, 100, 3}, true},
        // Centred lines count their blanks.
        {"ABCDEFGHIJ      ", {TextFit::WholeLines, 100 + 53}, false},
        {"ABC\rABCDEFGHIJ", {TextFit::WholeLines, 100 + 53}, true},
    };
    for (const auto& c : cases) {
        PageLayout layout;
        layout.selectFont(font);
        layout.text({100, 0, 1000, 1000}, c.text, c.fit);
        EXPECT_EQ(layout.fitsWidth(measure), c.fits) << c.text << " limit " << c.fit.right;
        EXPECT_EQ(layout.overflowing(measure).size(), c.fits ? 0u : 1u) << c.text;
    }
    // A text at a point is measured from the point.
    PageLayout layout;
    layout.selectFont(font);
    layout.textAt(200, 0, "ABCDEFGHIJ", {TextFit::Ink, 252});
    EXPECT_FALSE(layout.fitsWidth(measure));
    EXPECT_EQ(layout.texts().front()->font, font) << "a text keeps the font selected before it";
}

} // namespace
} // namespace lumo
