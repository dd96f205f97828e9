// The Accuracy page on the recording canvas: its block follows the assessment page, fits a
// narrow and a wide page (the narrow one in a smaller font), keeps the table's columns in order
// inside the frame, and draws a FAIL result in red.
#include "report/AccuracyPage.h"
#include "records/Accuracy.h"
#include "records/Assessment.h"
#include "report/PageList.h"
#include "report/RecordingCanvas.h"
#include "report/ReportSource.h"
#include "tests/report/ReportFixtures.h"
#include "tests/report/SampleDocuments.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lumo {
namespace {

CtRating sampleRating() {
    CtRating rating;
    rating.ctClass = *parseCtClass("5P20 15VA").ctClass;
    rating.rctOhms["X1-X5"] = 0.30;
    rating.rctTempC = 20;
    return rating;
}

// The page follows the assessment page and is drawn by the renderer with its header.
TEST(AccuracyPage, FollowsTheAssessmentPage) {
    const luTest record = test::loadSample("feeder4-planned.tst-lumo");
    const RecordReport doc(record, assess(record, sampleRating()),
                           computeAccuracy(record, sampleRating(), {}));
    const int page = test::pageOfKind(doc, kPageAccuracy);
    ASSERT_GT(page, 0);
    EXPECT_EQ(doc.pageList()[static_cast<std::size_t>(page - 1)].kind, kPageAssessment);
    EXPECT_EQ(page + 1, static_cast<int>(doc.pageList().size()));
    const RecordingCanvas c = test::drawPage(doc, page, {0, 0, 1400, 1000}, false);
    EXPECT_FALSE(c.textsContaining("ACCURACY").empty());
    EXPECT_FALSE(
        c.textsContaining("Rct 0.300 \u03a9 at 20 \u00b0C = 0.365 \u03a9 at 75 \u00b0C").empty());
    // Each tap's table, and the device's own table for its two burdens beside it.
    EXPECT_EQ(c.textsContaining("Ratio error (%)").size(), 9u);
    EXPECT_EQ(c.textsContaining("The device's error table at 2.5 VA, pf 0.8").size(), 3u);
    // Without an accuracy report there is no such page.
    EXPECT_EQ(test::pageOfKind(RecordReport(record, assess(record, sampleRating())), kPageAccuracy),
              -1);
}

TEST(AccuracyPage, FitsANarrowAndAWidePageWithItsTableInOrder) {
    // Without the device's tables the page's width binds: the narrow one takes a smaller font.
    luTest record = test::loadSample("feeder4-planned.tst-lumo");
    for (TestResult& t : record.tests)
        t.szBurdenTable.clear();
    const AccuracyReport report = computeAccuracy(record, sampleRating(), {});
    ASSERT_EQ(report.taps.size(), 3u);
    const FontSpec pageFont{"Courier New", 24, 700, true};
    RecordingCanvas canvas;
    int wideHeight = 0;
    for (const Rect area : {Rect{20, 100, 1380, 980}, Rect{10, 50, 690, 980}}) {
        SCOPED_TRACE(area.width());
        const AccuracyPageLayout L = accuracyPageLayout(canvas, area, pageFont, report);
        EXPECT_TRUE(L.fits);
        EXPECT_LE(L.tableRight, area.right);
        for (std::size_t c = 1; c < kAccuracyColumns; ++c)
            EXPECT_LT(L.columns[c - 1], L.columns[c]);
        PageLayout layout;
        const int bottom = placeAccuracyBlock(layout, canvas, area, pageFont, report);
        EXPECT_LE(bottom, area.bottom);
        int rows = 0;
        for (const PlacedText* t : layout.texts()) {
            EXPECT_LE(t->rect.left + canvas.textWidth(t->font, t->text), area.right) << t->text;
            rows += t->text == "100";
        }
        EXPECT_EQ(rows, 3) << "the 100 % row of each tap";
        if (area.width() > 1000)
            wideHeight = L.font.cellHeight;
        else
            EXPECT_LT(L.font.cellHeight, wideHeight);
    }
}

// The rule under a table's headings stands clear of them and of the first row: below the
// headings' cell and above the first row's, at a narrow and a wide size.
TEST(AccuracyPage, TheHeadingRuleRunsBetweenTheHeadingsAndTheFirstRow) {
    const luTest record = test::loadSample("feeder4-planned.tst-lumo");
    const AccuracyReport report = computeAccuracy(record, sampleRating(), {});
    const FontSpec pageFont{"Courier New", 24, 700, true};
    RecordingCanvas canvas;
    for (const Rect area : {Rect{20, 100, 1380, 980}, Rect{10, 50, 690, 980}}) {
        SCOPED_TRACE(area.width());
        const AccuracyPageLayout L = accuracyPageLayout(canvas, area, pageFont, report);
        EXPECT_TRUE(L.fits);
        PageLayout layout;
        placeAccuracyBlock(layout, canvas, area, pageFont, report);
        std::vector<int> headingTops, firstRowTops, ruleYs;
        bool afterHeadings = false;
        for (const PageItem& item : layout.items()) {
            if (const auto* t = std::get_if<PlacedText>(&item)) {
                if (t->text == "% rated") headingTops.push_back(t->rect.top), afterHeadings = true;
                if (afterHeadings && t->text == "1") firstRowTops.push_back(t->rect.top);
                if (t->text == "1") afterHeadings = false;
            } else if (const auto* r = std::get_if<PlacedRule>(&item)) {
                // A table's rule runs under it in whichever page column it stands.
                for (int k = 0; k < L.pageColumns; ++k)
                    if (r->y1 == r->y2 && r->x1 == area.left + k * L.pitch &&
                        r->x2 == L.tableRight + k * L.pitch)
                        ruleYs.push_back(r->y1);
            }
        }
        // Each tap's table and the device's two beside it.
        ASSERT_EQ(headingTops.size(), 9u);
        ASSERT_EQ(firstRowTops.size(), 9u);
        ASSERT_EQ(ruleYs.size(), 9u);
        for (std::size_t i = 0; i < 9; ++i) {
            EXPECT_GT(ruleYs[i], headingTops[i] + L.lineStep);
            EXPECT_LT(ruleYs[i], firstRowTops[i]);
        }
    }
}

// A page wider than the block needs, with the device's tables under each tap, flows the taps
// into page columns side by side in a larger font than one column allows; each tap stays whole
// in its column and every text stays inside its own column and the frame.
TEST(AccuracyPage, AWidePageFlowsTheTapsIntoColumnsInALargerFont) {
    const luTest record = test::loadSample("feeder4-planned.tst-lumo");
    const AccuracyReport report = computeAccuracy(record, sampleRating(), {});
    const FontSpec pageFont{"Courier New", 24, 700, true};
    RecordingCanvas canvas;
    const Rect wide{20, 100, 1380, 980};
    const AccuracyPageLayout L = accuracyPageLayout(canvas, wide, pageFont, report);
    ASSERT_TRUE(L.fits);
    ASSERT_GE(L.pageColumns, 2);
    // The same lines in one column of the page's whole width take a smaller font.
    EXPECT_GT(L.font.cellHeight,
              accuracyPageLayout(canvas, wide, pageFont, report, 1).font.cellHeight);
    const std::vector<AccuracyPageLine> lines = accuracyPageLines(report);
    ASSERT_EQ(L.lineColumn.size(), lines.size());
    // A tap is never split: from the empty line before its heading to its last line, one column.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const bool startsTap =
            lines[i].kind == AccuracyPageLine::Kind::Text && lines[i].text.empty();
        if (!startsTap) EXPECT_EQ(L.lineColumn[i], L.lineColumn[i - 1]) << i;
    }
    EXPECT_GT(L.lineColumn.back(), 0) << "the last tap stands in a later column";
    PageLayout layout;
    const int bottom = placeAccuracyBlock(layout, canvas, wide, pageFont, report);
    EXPECT_LE(bottom, wide.bottom);
    for (const PlacedText* t : layout.texts()) {
        const int k = std::min(L.pageColumns - 1, (t->rect.left - wide.left) / L.pitch);
        const int right = k + 1 < L.pageColumns ? wide.left + (k + 1) * L.pitch : wide.right;
        if (t->text.rfind("CT class:", 0) == 0) continue; // the class line runs across
        EXPECT_LE(t->rect.left + canvas.textWidth(t->font, t->text), right) << t->text;
    }
}

TEST(AccuracyPage, AFailIsRedAndTheColourIsBlackAfterwards) {
    AccuracyReport report;
    report.ctClass = *parseCtClass("C400").ctClass;
    TapAccuracy tap;
    tap.test = 1;
    tap.tap = "X1-X5";
    AccuracyPoint p;
    p.percent = 100;
    p.ie = 1;
    p.ratioError = ErrorRange{-12, -11};
    p.phase = ErrorRange{1, 2};
    p.result = CheckResult::Fail;
    tap.points = {p};
    report.taps = {tap};
    RecordingCanvas canvas;
    PageLayout layout;
    placeAccuracyBlock(layout, canvas, {0, 0, 1400, 1000}, {"Courier New", 20, 400, true}, report);
    Colour colour{0, 0, 0};
    bool failRed = false;
    for (const PageItem& item : layout.items()) {
        if (const auto* c = std::get_if<TextColourChoice>(&item)) colour = c->colour;
        if (const auto* t = std::get_if<PlacedText>(&item); t && t->text == "FAIL")
            failRed = colour == Colour{255, 0, 0};
    }
    EXPECT_TRUE(failRed);
    EXPECT_EQ(colour, (Colour{0, 0, 0}));
}

} // namespace
} // namespace lumo
