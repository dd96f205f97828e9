// Renders every page kind of realistic records into PNG files in the build tree
// (tests/report/renders), for people to look at, and checks the pictures are drawn.

#include "report/GuiApplication.h"
#include "report/Palette.h"
#include "report/ReportPage.h"
#include "tests/report/ReportFixtures.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace lumo {
namespace {

// Draws one page of each kind per document, once for the screen and once for print, samples pixels
// of each picture and saves it as a PNG. sampleRecord extends the shared fixture with burden,
// insulation, winding resistance and plan data. The test builds two single-record reports and one
// overlay from it, then checks the total number of pictures.
luTest sampleRecord(int tests) {
    luTest r = test::makeRecord(tests);
    // Index 1 is among the record's tests only when tests is at least 2; the callers pass 3 and
    // 10.
    r.tests[1].szBurdenTable =
        "BURDEN TABLE #01\r\nVA/COS   1.0    0.8    0.5\r\n 2.5   0.12   0.15   0.21*\r\n"
        " 5.0   0.18   0.22   0.31*\r\nPHASE ERROR TABLE #01\r\n 2.5   3.1   4.0   5.2*\r\n";
    // Replaces the test's type bits, so the last test carries neither the ratio nor the excitation
    // bit.
    r.tests[tests - 1].uTestType = kTestBurden | kTestInsulation | kTestWindingRes;
    r.tests[tests - 1].fWindingRes = 1520;
    r.X400fBurdenReqCur = 5, r.X400fBurdenMeasCur = 4.987, r.X400fBurdenTestVtg = 12.345;
    r.X400fBurdenPhase = 4.56, r.X400fBurdenZ = 2.475, r.X400fBurdenMeasVA = 61.56;
    r.X400fBurdenCosPhi = 0.99, r.X400fMeggerReqV = 1000, r.X400fMeggerMeasV = 1003.4;
    r.X400fMeggerL = 0.42, r.X400fMeggerOhms = 2400;
    r.hasPlan = 1;
    r.plan.nKneeType = 1;
    // Three tests give three plan rows, starting with 100, 200 and 300; a larger record gets at
    // most ten.
    r.plan.nTests = std::min(tests, 10);
    for (int i = 0; i < r.plan.nTests; ++i)
        r.plan.rows[static_cast<std::size_t>(i)] = {
            100.0 * (i + 1), 5, i, kTestRatio | kTestExcitation, 500, 5, "TAP"};
    return r;
}

TEST(SampleRenders, EveryPageKindOfThreeAndTenTestRecords) {
    // Qt needs its application object before text can be painted.
    ensureGuiApplication();
    const std::filesystem::path out = LUMO_RENDER_DIR;
    // QImage::save does not create missing folders.
    std::filesystem::create_directories(out);
    const luTest three = sampleRecord(3), ten = sampleRecord(10);
    luTest second = sampleRecord(3);
    second.filename = "SUB7-CT2-005.tst-lumo";
    // The volts drop to 80 % at unchanged amps, so the overlay's two curves do not coincide.
    for (TestResult& t : second.tests) {
        for (double& v : t.dpVolts)
            v *= 0.8;
        // The fixture derived these knees from the unscaled volts, so they are cleared before
        // knees and grid are computed again.
        t.fKneeVtg30 = t.fKneeCur30 = t.fKneeVtg45 = t.fKneeCur45 = t.fKneeVtg10 = t.fKneeCur10 = 0;
        computeKneePoints(t);
        computeGraphGrid(t);
    }
    const RecordReport docs[] = {RecordReport(three), RecordReport(ten),
                                 RecordReport(three, second)};
    // Runs parallel to docs: both are indexed by d.
    const char* names[] = {"three", "ten", "overlay"};
    int written = 0;
    for (int d = 0; d < 3; ++d) {
        std::set<int> kinds;
        const auto& pages = docs[d].pageList();
        for (int p = 0; p < static_cast<int>(pages.size()); ++p) {
            // insert reports false for a kind already seen in this document, so later pages of
            // that kind are skipped.
            if (!kinds.insert(pages[static_cast<std::size_t>(p)].kind).second) continue;
            for (bool printing : {false, true}) {
                const QImage img = printing ? renderReportPage(docs[d], p, 2200, 1700, true, {})
                                            : renderReportPage(docs[d], p, 1400, 1000, false, {});
                ASSERT_FALSE(img.isNull());
                // A drawn page has white paper, black ink and (on the screen) the blue margin.
                EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() - 25), Qt::white);
                if (!printing) {
                    EXPECT_EQ(img.pixelColor(5, 5), QColor(0, 0, 255));
                }
                const std::string file = std::string(names[d]) + "-page" + std::to_string(p) +
                                         "-kind" +
                                         std::to_string(pages[static_cast<std::size_t>(p)].kind) +
                                         (printing ? "-print" : "-screen") + ".png";
                EXPECT_TRUE(img.save(QString::fromStdString((out / file).string()), "PNG"));
                // Counts pictures drawn, even when saving one failed, since EXPECT_TRUE lets the
                // loop go on.
                ++written;
            }
        }
    }
    // Two modes times five kinds for three, five for ten and two for the overlay: 24. A change in
    // the kinds a report yields changes this sum.
    EXPECT_EQ(written, 2 * (5 + 5 + 2));
}

} // namespace
} // namespace lumo
