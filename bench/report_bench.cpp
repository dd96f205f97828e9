// Speed of the report: a summary page and a test page of a 10-test record drawn into a
// 1920 x 1080 image, a test page in a tall window (where the page font is chosen by the
// width, trying one size after another), and the eleven page images of that record.

#include "report/GuiApplication.h"
#include "report/PageImages.h"
#include "report/ReportPage.h"
#include "tests/report/ReportFixtures.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <QImage>

namespace {

using namespace lumo;

void drawPageOfKind(benchmark::State& state, int kind, int width = 1920, int height = 1080) {
    ensureGuiApplication();
    const RecordReport doc(test::makeRecord(10));
    const int page = test::pageOfKind(doc, kind);
    for (auto _ : state) {
        QImage img = renderReportPage(doc, page, width, height, false, {});
        benchmark::DoNotOptimize(img.constBits());
    }
}

void BM_SummaryPage1920x1080(benchmark::State& state) {
    drawPageOfKind(state, kPageSummary);
}
void BM_TestPage1920x1080(benchmark::State& state) {
    drawPageOfKind(state, kPageTest);
}

void BM_TestPage1080x2160(benchmark::State& state) {
    drawPageOfKind(state, kPageTest, 1080, 2160);
}

void BM_PageImagesOfTenTests(benchmark::State& state) {
    ensureGuiApplication();
    test::TempDir dir;
    luTest record = test::makeRecord(10);
    record.filePath = dir.file("bench.tst-lumo");
    for (auto _ : state) {
        if (!ExportPageImages(record, 0)) state.SkipWithError("page images could not be written");
    }
}

BENCHMARK(BM_SummaryPage1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TestPage1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TestPage1080x2160)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageImagesOfTenTests)->Unit(benchmark::kMillisecond);

} // namespace
