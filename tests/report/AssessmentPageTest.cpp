// The assessment page: in the page list only when the CT has a rating (after the plan page),
// drawn under the header with the verdict in large type and one line per check, FAIL lines
// red, every text inside the frame and clear of the others.
#include "report/AssessmentPage.h"
#include "core/CFormat.h"
#include "records/Assessment.h"
#include "report/PageList.h"
#include "report/Palette.h"
#include "tests/report/ReportFixtures.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

CtRating ratingOf(const char* ctClass, double ratioTolerance = 1.0) {
    CtRating r;
    r.ctClass = *parseCtClass(ctClass).ctClass;
    r.ratioTolerancePercent = ratioTolerance;
    return r;
}

TEST(AssessmentPage, FollowsThePlanPageOnlyWhenTheCtHasARating) {
    luTest withPlan = test::makeRecord(3);
    withPlan.hasPlan = 1;
    const luTest noPlan = test::makeRecord(2);
    for (const luTest* r : {static_cast<const luTest*>(&withPlan), &noPlan}) {
        const std::vector<PageEntry> plain = buildPageList(*r, 0);
        EXPECT_EQ(buildPageList(*r, 0, false), plain);
        std::vector<PageEntry> rated = plain;
        rated.push_back({0, kPageAssessment});
        EXPECT_EQ(buildPageList(*r, 0, true), rated);
        EXPECT_EQ(RecordReport(*r, assess(*r, ratingOf("C100"))).pageList(), rated);
        // An overlay has no page of a single record's verdict.
        EXPECT_EQ(buildPageList(*r, 2, true), buildPageList(*r, 2));
    }
    EXPECT_EQ(buildPageList(withPlan, 0, true).back(), (PageEntry{0, kPageAssessment}));
    EXPECT_EQ(buildPageList(withPlan, 0, true).end()[-2], (PageEntry{0, kPagePlan}));
    EXPECT_EQ(RecordReport(noPlan).assessment(), nullptr);
    EXPECT_STREQ(pageKindName(kPageAssessment), "assessment");
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

struct Drawn {
    std::string text;
    Rect ink;
    int cell;
    Colour colour;
};

// Every non-blank line of every text call, with where its characters go.
std::vector<Drawn> drawnLines(const RecordingCanvas& c) {
    std::vector<Drawn> out;
    for (const DrawOp& op : c.ops())
        if (op.kind == DrawOp::Text || op.kind == DrawOp::TextOut)
            for (const Rect& r : op.lines)
                if (r.width() > 0)
                    out.push_back({op.text, r, op.metrics.cellHeight, op.textColour});
    return out;
}

TEST(AssessmentPage, DrawsTheVerdictLargeAndEveryCheckInsideTheFrameWithoutOverlap) {
    const Colour red{255, 0, 0};
    const Colour black = paletteColour(kBlack);
    // Three taps against a C100 (one knee per turn and one polarity FAIL); twenty taps against
    // a 0.05 % ratio tolerance, so every ratio (0.1 % to 2 % high in the fixture) FAILs too and
    // the lines must shrink to fit.
    luTest small = test::makeRecord(3);
    luTest big = test::makeRecord(20);
    big.hasPlan = 1;
    const struct {
        const luTest* record;
        CtRating rating;
        Rect R;
        bool printing;
    } cases[] = {
        {&small, ratingOf("C100"), {0, 0, 1000, 760}, false},
        {&small, ratingOf("C100"), {0, 0, 3300, 2550}, true},
        {&big, ratingOf("C100", 0.05), {0, 0, 1000, 760}, false},
        {&big, ratingOf("C100", 0.05), {0, 0, 2550, 3300}, true},
    };
    for (const auto& c : cases) {
        const Assessment a = assess(*c.record, c.rating);
        const RecordReport doc(*c.record, a);
        const int page = test::pageOfKind(doc, kPageAssessment);
        ASSERT_GE(page, 0);
        const RecordingCanvas canvas = test::drawPage(doc, page, c.R, c.printing);
        const test::PageGeometry g = test::pageGeometry(canvas, c.R, c.printing);
        SCOPED_TRACE(cformat("%d taps, printing %d", c.record->numtests, c.printing ? 1 : 0));

        const DrawOp* verdict = canvas.firstTextStartingWith("Overall Assessment: ");
        ASSERT_NE(verdict, nullptr);
        EXPECT_EQ(verdict->text, formatVerdictLine(a));
        EXPECT_GT(verdict->metrics.cellHeight, g.th) << "the verdict is in large type";
        EXPECT_GE(verdict->rect.top, g.S) << "under the header";
        EXPECT_TRUE(canvas.textsContaining("ASSESSMENT").size() == 1);

        // After the verdict, in order: the class line, then per tap its heading and one line
        // per check, red exactly when it FAILs, an open one followed by how to decide it.
        std::vector<DrawOp> after;
        bool seen = false;
        for (const DrawOp& op : canvas.ofKind(DrawOp::Text)) {
            if (seen) after.push_back(op);
            seen = seen || &op == verdict || op.text == verdict->text;
        }
        std::vector<std::pair<std::string, bool>> expected{{"CT class: ", false}};
        int fails = 0;
        for (const TapAssessment& tap : a.taps) {
            expected.push_back({cformat("Test %d: ", tap.test), false});
            for (const CheckOutcome& check : tap.checks) {
                const bool fail = check.result == CheckResult::Fail;
                expected.push_back({"  " + formatCheckLine(a, tap, check), fail});
                fails += fail;
                if (check.result == CheckResult::Inconclusive)
                    expected.push_back({"    To decide it: " + check.remedy, false});
            }
        }
        ASSERT_EQ(after.size(), expected.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].text.rfind(expected[i].first, 0), 0u) << after[i].text;
            EXPECT_EQ(after[i].textColour, expected[i].second ? red : black) << after[i].text;
        }
        if (c.record == &big) {
            EXPECT_GE(fails, 20) << "every ratio FAILs";
        }
        EXPECT_EQ(verdict->textColour, a.overall == Verdict::NotOk ? red : black);

        const std::vector<Drawn> lines = drawnLines(canvas);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Rect& r = lines[i].ink;
            EXPECT_TRUE(r.left >= g.I.left && r.right <= g.I.right && r.top >= g.I.top &&
                        r.bottom <= g.I.bottom)
                << "'" << lines[i].text << "' leaves the frame";
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(overlaps(r, lines[j].ink))
                    << "'" << lines[i].text << "' overlaps '" << lines[j].text << "'";
        }
        // No graph on this page: nothing drawn below the last line but the frame.
        EXPECT_TRUE(canvas.textsContaining("Double click").empty());
    }
}

TEST(AssessmentPage, LinesNameEachTapBeforeItsChecks) {
    const luTest r = test::makeRecord(2);
    const Assessment a = assess(r, ratingOf("C100"));
    const std::vector<AssessmentPageLine> lines = assessmentPageLines(a);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].text, "CT class: C100   Full winding: " + a.fullTap + " (200/5)");
    EXPECT_EQ(lines[2].text, "Test 1: X1-X2 (100/5)");
    EXPECT_EQ(lines[3].text, "  " + formatCheckLine(a, a.taps[0], a.taps[0].checks[0]));

    // A test the record gives no tap name says so in words, not with a question mark.
    Assessment untapped = a;
    untapped.taps[0].tap.clear();
    EXPECT_EQ(assessmentPageLines(untapped)[2].text, "Test 1: no tap name (100/5)");
}

} // namespace
} // namespace lumo
