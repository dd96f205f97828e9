// Cost per curve of the knee points: by the standards' definitions on the monotone log-log
// curve, and by the record's own rules for comparison, at 15, 30 and 64 measured points; and
// the standards' knees of curves as the device records them, of two or three powers and of
// other cores.

#include "records/ExcitationAnalysis.h"
#include "records/StandardKnees.h"
#include "tests/support/ExcitationModels.h"

#include <benchmark/benchmark.h>

namespace lumo {
namespace {

TestResult measuredTest(int points) {
    const test::Measurement m = test::measure(test::excitationModels()[0], points);
    TestResult t;
    for (std::size_t i = 0; i < m.amps.size(); ++i) {
        t.dpAmps[i] = m.amps[i];
        t.dpVolts[i] = m.volts[i];
    }
    return t;
}

void BM_StandardKnees(benchmark::State& state) {
    const TestResult t = measuredTest(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const StandardKnees k = standardKnees(t);
        benchmark::DoNotOptimize(k);
    }
}
BENCHMARK(BM_StandardKnees)->Arg(15)->Arg(30)->Arg(64);

// Device curves (counts and scatter), where the knees are also placed on a fitted curve.
// Arg 0: the sixty curves of two or three powers; arg 1: the sixty of other cores.
void BM_StandardKneesDeviceCurves(benchmark::State& state) {
    std::vector<test::Measurement> curves;
    unsigned seed = 0;
    for (const test::DeviceCurve& c :
         state.range(0) == 0 ? test::deviceCurves() : test::otherDeviceCurves())
        curves.push_back(test::deviceMeasure(c, seed++));
    for (auto _ : state)
        for (const test::Measurement& m : curves) {
            const StandardKnees k = standardKnees(m.amps, m.volts);
            benchmark::DoNotOptimize(k);
        }
    state.counters["curves"] = benchmark::Counter(
        static_cast<double>(state.iterations() * curves.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StandardKneesDeviceCurves)->Arg(0)->Arg(1);

void BM_RecordKnees(benchmark::State& state) {
    const TestResult measured = measuredTest(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TestResult t = measured;
        computeKneePoints(t);
        benchmark::DoNotOptimize(t.fKneeVtg10);
    }
}
BENCHMARK(BM_RecordKnees)->Arg(15)->Arg(30)->Arg(64);

} // namespace
} // namespace lumo
