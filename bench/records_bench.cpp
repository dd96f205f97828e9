// Speed of the record core: decode with analysis, file load, device text parse, text export.

#include "core/CFormat.h"
#include "export/ExportText.h"
#include "records/luTest.h"
#include "tests/support/BlockBuilder.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace lumo {
namespace {

// A full record: 20 tests of 32 points on a saturating curve, each with a knee.
luTest fullRecord() {
    luTest r;
    test::BlockBuilder b(r);
    b.tests(20).date(0x11, 0x24, 0x26, 0x14, 0x37, 0x05).text(8, "Northfield Utility");
    for (int t = 0; t < 20; ++t) {
        for (int k = 0; k < 32; ++k) {
            // Current falls as k rises: k = 0 gives about 3.4 A and k = 31 gives 0.001 A. Scaled
            // by 10000 the largest is about 34060, which still fits the 16-bit field.
            const double amps = 0.001 * std::pow(1.3, 31 - k);
            const double volts = 300 * amps / (amps + 0.03) + 5 * amps;
            b.point(t, k, static_cast<std::uint16_t>(amps * 10000),
                    static_cast<std::uint16_t>(volts * 10));
        }
        b.u16(t, 142, 600).u16(t, 144, 50).u32(t, 136, 1201234).u16(t, 140, 3598);
    }
    r.decode();
    // The burden text is set straight on the decoded tests, not through the block.
    for (auto& t : r.tests)
        t.szBurdenTable = "#01 VA/COS    1%     5%    10%\r\n#02 2.5/0.8  0.42*  0.21   0.12\r\n";
    return r;
}

void BM_DecodeWithAnalysis(benchmark::State& state) {
    luTest r = fullRecord();
    for (auto _ : state) {
        // Clearing the knees keeps one pass's results out of the next; this small cost is inside
        // the timed loop.
        for (auto& t : r.tests)
            t.fKneeVtg10 = t.fKneeCur10 = t.fKneeVtg30 = t.fKneeCur30 = t.fKneeVtg45 =
                t.fKneeCur45 = 0;
        r.decode();
        benchmark::DoNotOptimize(r.tests[19].fKneeVtg30);
    }
}
BENCHMARK(BM_DecodeWithAnalysis);

void BM_LoadVersion7(benchmark::State& state) {
    luTest src = fullRecord();
    // The file image is made once, outside the loop, so only loading is timed. The same r is
    // loaded again on each pass.
    const std::string bytes = src.fileBytes();
    luTest r;
    for (auto _ : state) {
        benchmark::DoNotOptimize(r.loadFromBytes(bytes, "bench.tst-lumo", RecordSettings{}));
    }
}
BENCHMARK(BM_LoadVersion7);

void BM_ParseDeviceText(benchmark::State& state) {
    luTest src = fullRecord();
    std::string text;
    // Two hex digits per byte and 32 bytes to a line: the first break follows byte 31, after 64
    // digits.
    for (std::size_t i = 0; i < kDeviceBlockSize; ++i) {
        cformatAppend(text, "%02X", src.deviceBlock[i]);
        if (i % 32 == 31) text += "\r\n";
    }
    // The text after the block is 20 graphs of 21 identical readings, 420 lines in all, then 20
    // burden tables and the closing DONE.
    for (int t = 0; t < 20; ++t) {
        text += "GRAPH\r\n";
        for (int k = 0; k < 21; ++k)
            text += "Amps, 0.0500 Volts, 123.4 2468.0\r\n";
    }
    for (int t = 0; t < 20; ++t)
        text += "BURDEN TABLE\r\n#01 VA/COS 1% 5%\r\n#02 2.5/0.8 0.42* 0.21\r\n";
    text += "DONE\r\n";
    luTest r;
    for (auto _ : state) {
        r.parseDeviceText(text, false, RecordSettings{});
        benchmark::DoNotOptimize(r.deviceBlock[100]);
    }
}
BENCHMARK(BM_ParseDeviceText);

void BM_ExportText(benchmark::State& state) {
    luTest r = fullRecord();
    // Set once before timing, so each pass exports the same unchanged setup.
    r.deviceversion = 2;
    for (auto _ : state)
        benchmark::DoNotOptimize(ExportTextContent(r));
}
BENCHMARK(BM_ExportText);

} // namespace
} // namespace lumo
