// Speed of the report workbook: a 10-test record with the page images the report renderer
// draws for it (1024 x 1024 BMP) and the installed colour swatches.

#include "export/WorkbookExport.h"
#include "records/luTest.h"
#include "report/GuiApplication.h"
#include "report/PageImages.h"
#include "tests/support/BlockBuilder.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

namespace lumo {
namespace {

// Ten tests of 32 points on a saturating curve, on taps X1-X2 ... X4-X5.
luTest tenTests(const std::string& path) {
    luTest r;
    test::BlockBuilder b(r);
    b.tests(10).date(0x11, 0x24, 0x26, 0x14, 0x37, 0x05).text(8, "Northfield Utility");
    for (int t = 0; t < 10; ++t) {
        for (int k = 0; k < 32; ++k) {
            const double amps = 0.001 * std::pow(1.3, 31 - k) * (1 + 0.1 * t);
            const double volts = 300 * amps / (amps + 0.03) + 5 * amps;
            b.point(t, k, static_cast<std::uint16_t>(amps * 10000),
                    static_cast<std::uint16_t>(volts * 10));
        }
        b.u16(t, 142, 600).u16(t, 144, 50).u32(t, 136, 1201234).u16(t, 140, 3598);
    }
    r.decode();
    for (int t = 0; t < 10; ++t)
        r.tests[static_cast<std::size_t>(t)].nTapConnection = t + 1;
    r.filePath = path;
    return r;
}

// Argument 1: with the page images and swatches; 0: cells only, to tell the two costs apart.
void BM_ReportWorkbook10Tests(benchmark::State& state) {
    const bool images = state.range(0) != 0;
    test::TempDir dir;
    luTest r = tenTests(dir.file("T7.tst-lumo"));
    if (images) {
        ensureGuiApplication();
        if (!ExportPageImages(r, 0)) state.SkipWithError("page images failed");
        for (int p = 1; p <= 10; ++p) {
            const std::string name = "TestColor" + std::to_string(p) + ".bmp";
            std::filesystem::copy_file(std::string(LUMO_RESOURCES_DIR "/") + name, dir.file(name));
        }
    }
    const std::string out = dir.file("T7.xlsx");
    test::ScriptedUserInterface quiet; // without images the swatches are missing: no output
    for (auto _ : state) {
        if (!ExportWorkbookReport(r, out, dir.path().string(), consoleUserInterface()))
            state.SkipWithError("export failed");
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
}
BENCHMARK(BM_ReportWorkbook10Tests)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace lumo
