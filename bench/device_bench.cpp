// The device link's two figures: a record retrieval over a pseudo-terminal paced like a
// 19200-baud line, against the wire time of the bytes exchanged plus the protocol's own
// 200 ms pause; and the CPU the waiting side uses while the device stays silent for 3 s.

#include "tests/support/Simulator.h"
#include "tools/lumo-devsim/FakeHid.h"
#include "tools/lumo-devsim/SimRecord.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

// CPU time of the calling thread alone: time spent asleep adds nothing, and work on other threads
// is not counted. Only the difference of two calls on the same thread means anything.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

constexpr int kBaud = 19200;
// So 19200 baud carries 19200 / 10 = 1920 bytes a second, the pace given to the server below.
constexpr int kBitsPerByte = 10; // start bit, 8 data bits, stop bit

void BM_RetrieveRecordAt19200Baud(benchmark::State& state) {
    test::SimulatorLink link(
        sim::simulatedModel("M400X")); // the protocol's own time-outs and pause
    // Stored under number 1, the number the loop fetches; the benchmark's argument goes into the
    // record's making.
    link.engine.AddRecord(1, sim::makeRecord(1, static_cast<int>(state.range(0))));
    std::string error;
    if (!link.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    sim::PtyServer& server = link.server;
    ZedDevice& zed = link.zed;
    sim::Faults pace;
    pace.bytesPerSecond = kBaud / kBitsPerByte;
    server.SetFaults(pace);

    double measured = 0, expected = 0, bytes = 0;
    for (auto _ : state) {
        // The server's counts run on across iterations, so each iteration subtracts its own
        // starting values.
        const auto in0 = server.BytesIn(), out0 = server.BytesOut();
        const auto start = Clock::now();
        std::string text;
        if (!zed.FetchRecordText(1, text)) {
            state.SkipWithError("retrieval failed");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double exchanged =
            static_cast<double>((server.BytesIn() - in0) + (server.BytesOut() - out0));
        measured += seconds;
        bytes += exchanged;
        // Both directions are added up as if they took turns on the line. For 1920 bytes exchanged
        // and a 200 ms pause: 1920 * 10 / 19200 + 0.2 = 1.2 s. exchanged is a double, so the
        // division keeps its fraction.
        expected += exchanged * kBitsPerByte / kBaud + zed.timeouts.recordPauseMs / 1000.0;
        state.SetIterationTime(seconds);
    }
    state.counters["bytes"] = bytes / static_cast<double>(state.iterations());
    state.counters["expected_s"] = expected / static_cast<double>(state.iterations());
    state.counters["measured_s"] = measured / static_cast<double>(state.iterations());
    // A ratio of the totals: 1.0 means the retrieval took just the wire time and the pause, and
    // what lies above it is overhead.
    state.counters["measured/expected"] = measured / expected;
}
// The run count is fixed because each retrieval lasts as long as the paced line needs.
// UseManualTime makes the report use the seconds handed to SetIterationTime.
BENCHMARK(BM_RetrieveRecordAt19200Baud)
    ->Arg(4)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SilentSerialWait3s(benchmark::State& state) {
    test::SimulatorLink link;
    std::string error;
    if (!link.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Set only after start() has succeeded, so the link comes up with a device that answers and
    // falls silent for the reads.
    sim::Faults silent;
    silent.silent = true;
    link.server.SetFaults(silent);
    CSerialCom& serial = link.serial;
    if (!serial.OpenPort(false)) {
        state.SkipWithError("cannot open the terminal");
        return;
    }
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = threadCpuSeconds();
        const auto start = Clock::now();
        char c;
        // One byte is asked for with a 3000 ms limit. A wait_s near 3 shows that the wait ran its
        // full length; a smaller one means the read came back early.
        benchmark::DoNotOptimize(serial.ReadBytes(&c, 1, 3000));
        wall += std::chrono::duration<double>(Clock::now() - start).count();
        cpu += threadCpuSeconds() - c0;
    }
    state.counters["wait_s"] = wall / static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = 1000 * cpu / static_cast<double>(state.iterations());
    // CPU time against elapsed time: 0.003 s of CPU over a 3 s wait gives 0.1 %. A waiting side
    // that polled without sleeping would come near 100 %.
    state.counters["cpu_%_of_core"] = 100 * cpu / wall;
}
BENCHMARK(BM_SilentSerialWait3s)->Iterations(2)->Unit(benchmark::kMillisecond);

// The same measurement on the USB side, with a fake backend that lists a single device. The
// counters bear the same names as in the serial run, so the two can be compared directly.
void BM_SilentUsbWait3s(benchmark::State& state) {
    auto device = std::make_shared<sim::FakeHidDevice>(kUsbVendorId, 0x8001);
    CUsbCom usb(std::make_unique<sim::FakeHidBackend>(std::vector{device}));
    if (!usb.OpenPort(false)) {
        state.SkipWithError("no device");
        return;
    }
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = threadCpuSeconds();
        const auto start = Clock::now();
        char c;
        benchmark::DoNotOptimize(usb.ReadBytes(&c, 1, 3000));
        wall += std::chrono::duration<double>(Clock::now() - start).count();
        cpu += threadCpuSeconds() - c0;
    }
    state.counters["wait_s"] = wall / static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = 1000 * cpu / static_cast<double>(state.iterations());
    state.counters["cpu_%_of_core"] = 100 * cpu / wall;
}
BENCHMARK(BM_SilentUsbWait3s)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
