// Speed of the XML report data and of the whole automatic export with its PDF.

#include "core/UserInterface.h"
#include "export/AutoExport.h"
#include "export/XmlReport.h"
#include "records/TapNames.h"
#include "records/luTest.h"
#include "report/GuiApplication.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

namespace lumo {
namespace {

// Fills a record in memory with every point of every test set, so the export has full tables and
// curves to write. tests must not exceed the size of the record's test array.
luTest fullRecord(int tests) {
    luTest r;
    r.company = "Northfield Utility";
    r.numtests = tests;
    r.deviceversion = 2;
    r.taporder = defaultTapOrder();
    for (int t = 0; t < tests; ++t) {
        TestResult& tr = r.tests[static_cast<std::size_t>(t)];
        // Connections run from 1 to 10 and start over: test 0 gets 1, test 9 gets 10, test 10 gets
        // 1 again. With 20 tests each one occurs twice.
        tr.nTapConnection = t % 10 + 1;
        tr.uTestType = 7;
        tr.fWindingRes = 1234;
        tr.szBurdenTable = "#01 VA/COS    1%     5%    10%\r\n#02 2.5/0.8  0.42*  0.21   "
                           "0.12\r\nPHASE ERROR TABLE\r\n";
        // A saturating curve with currents in equal ratios: k = 0 gives 0.001 A and about 9.7 V, k
        // = 63 about 6.7 A and 332 V. The bend lies around 0.03 A, where the first term reaches
        // half of its 300 V.
        for (int k = 0; k < 64; ++k) {
            const double a = 0.001 * std::pow(1.15, k);
            tr.dpAmps[static_cast<std::size_t>(k)] = a;
            tr.dpVolts[static_cast<std::size_t>(k)] = 300 * a / (a + 0.03) + 5 * a;
        }
        for (int g = 0; g < 16; ++g)
            tr.graphPoints[static_cast<std::size_t>(g)] = {0.01 * (g + 1), 10.0 * (g + 1), 0};
    }
    return r;
}

void BM_XmlReport20Tests(benchmark::State& state) {
    const luTest r = fullRecord(20);
    // Record and options are built once, before the loop, so only the XML is timed.
    const XmlReportOptions options{"/opt/lumo", 1795525200, std::nullopt};
    for (auto _ : state)
        benchmark::DoNotOptimize(XmlReportContent(r, options));
}
BENCHMARK(BM_XmlReport20Tests);

// Images, XML and the PDF through the report generator beside this program's build.
void BM_AutoExportWithPdf10Tests(benchmark::State& state) {
    ensureGuiApplication();
    test::TempDir dir;
    luTest r = fullRecord(10);
    r.filePath = dir.file("bench.test");
    r.save(r.filePath);
    AutoExportSettings settings;
    settings.outputs = {OutputKind::Pdf};
    settings.installDir = LUMO_BIN_DIR;
    for (auto _ : state)
        AutoExport(r, true, settings);
    // The output is named after the record: bench.test leaves pdf/bench.pdf in its folder.
    // file_size throws when that file is absent, so a run that made no PDF cannot report a size.
    state.counters["pdf_bytes"] =
        static_cast<double>(std::filesystem::file_size(dir.file("pdf/bench.pdf")));
}
BENCHMARK(BM_AutoExportWithPdf10Tests)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace lumo
