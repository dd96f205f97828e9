// Exporting many records: one lumo-cli export command for 40 records (XML, PDF and workbook)
// against 40 single commands on the same records, one after another and as many at once as
// there are cores; one command for 200 records against as many single commands at once as
// there are cores and against the CPU limit (the CPU time the work takes, its generators'
// too, spread over every core); and one command for 100 records with the bytes it leaves on
// disk. The
// records are device records of 1 to 10 tests of 32 points, read back before the run to count
// what the export is given (records, tests, points). The programs run as a user starts them;
// the figures are in the counters (seconds). Also the job report of 100 such records: one PDF
// with its cover and summary table.

#include "records/TapNames.h"
#include "records/luTest.h"
#include "tests/support/BlockBuilder.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to each child, which is how the
// platform setting made with setenv reaches it.
extern char** environ;

namespace lumo {
namespace {

namespace fs = std::filesystem;

// A device record of 1 to 10 tests (by its number), 32 points a test on a saturating curve.
luTest benchRecord(int n) {
    luTest r;
    test::BlockBuilder b(r);
    const int tests = 1 + n % 10;
    b.tests(tests).date(0x11, 0x24, 0x26, 0x14, 0x37, 0x05).text(8, "Northfield Utility");
    for (int t = 0; t < tests; ++t) {
        for (int k = 0; k < kDevicePoints; ++k) {
            const double amps = 0.001 * std::pow(1.3, kDevicePoints - 1 - k);
            const double volts = 300 * amps / (amps + 0.03) + 5 * amps + t;
            b.point(t, k, static_cast<std::uint16_t>(amps * 10000),
                    static_cast<std::uint16_t>(volts * 10));
        }
        b.u16(t, 142, 600).u16(t, 144, 50).u32(t, 136, 1201234).u16(t, 140, 3598);
    }
    r.decode();
    r.station = "Substation " + std::to_string(n);
    r.writeBack();
    return r;
}

struct Records {
    std::vector<std::string> files;
    int tests = 0, points = 0; // as the files read back
};

Records writeRecords(const test::TempDir& dir, int count) {
    Records out;
    for (int i = 0; i < count; ++i) {
        luTest r = benchRecord(i);
        out.files.push_back(dir.file("R" + std::to_string(1000 + i) + ".tst-lumo"));
        r.filePath = out.files.back();
        r.save(r.filePath);
        luTest back;
        if (!back.load(r.filePath, RecordSettings{})) continue;
        out.tests += back.numtests;
        for (int t = 0; t < back.numtests; ++t)
            for (const double a : back.tests[static_cast<std::size_t>(t)].dpAmps)
                out.points += a > 0;
    }
    return out;
}

void countRecords(benchmark::State& state, const Records& records) {
    state.counters["records"] = static_cast<double>(records.files.size());
    state.counters["tests"] = records.tests;
    state.counters["points"] = records.points;
    if (records.tests == 0) state.SkipWithError("the records read back without tests");
}

std::uintmax_t bytesUnder(const fs::path& dir) {
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) bytes += e.file_size();
    return bytes;
}

// Starts lumo-cli with its output thrown away; its process id, or -1.
pid_t startCli(std::vector<std::string> args) {
    const std::string program = std::string(LUMO_BIN_DIR) + "/lumo-cli";
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// CPU seconds (user and system) of the commands waited for, with the programs they started.
struct CpuTime {
    double seconds = 0;
    void add(const rusage& u) {
        seconds += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                   static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
};

bool exitedWell(pid_t pid, CpuTime* cpu = nullptr) {
    int status = 0;
    rusage usage{};
    const bool ended = pid > 0 && wait4(pid, &status, 0, &usage) == pid;
    if (ended && cpu) cpu->add(usage);
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int runCli(std::vector<std::string> args, CpuTime* cpu = nullptr) {
    return exitedWell(startCli(std::move(args)), cpu) ? 0 : -1;
}

// One command a file, as many running at once as width (xargs -P): the next starts as soon
// as any of them ends.
bool singleCommands(const std::vector<std::string>& files, const std::vector<std::string>& options,
                    std::size_t width, CpuTime* cpu = nullptr) {
    bool ok = true;
    std::size_t running = 0;
    const auto reapOne = [&] {
        int status = 0;
        rusage usage{};
        if (wait4(-1, &status, 0, &usage) <= 0) return false;
        --running;
        if (cpu) cpu->add(usage);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    for (const std::string& f : files) {
        if (running == width) ok = reapOne() && ok;
        std::vector<std::string> args = options;
        args.push_back(f);
        if (startCli(std::move(args)) > 0)
            ++running;
        else
            ok = false;
    }
    while (running > 0)
        ok = reapOne() && ok;
    return ok;
}

// Returns the wall time of the work and passes its success out through ok, so a failed run still
// yields a duration.
double seconds(const std::function<bool()>& work, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const std::vector<std::string> kOutputs = {"export", "--xml", "--pdf", "--xlsx", "--force"};

void BM_OneCommandAgainstSingleCommands40(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    test::TempDir dir;
    const Records records = writeRecords(dir, 40);
    const std::vector<std::string>& files = records.files;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : state) {
        bool okOne = false, okSingle = false, okParallel = false;
        std::vector<std::string> all = kOutputs;
        all.insert(all.end(), files.begin(), files.end());
        const double one = seconds([&] { return runCli(all) == 0; }, okOne);
        const double single = seconds([&] { return singleCommands(files, kOutputs, 1); }, okSingle);
        const double parallel =
            seconds([&] { return singleCommands(files, kOutputs, cores); }, okParallel);
        if (!okOne || !okSingle || !okParallel) state.SkipWithError("an export failed");
        state.counters["one_command_s"] = one;
        state.counters["single_commands_s"] = single;
        state.counters["parallel_single_commands_s"] = parallel;
        state.counters["one_over_single"] = one / single;
        state.counters["one_over_parallel"] = one / parallel;
        state.counters["cores"] = static_cast<double>(cores);
    }
    countRecords(state, records);
}
BENCHMARK(BM_OneCommandAgainstSingleCommands40)->Iterations(1)->Unit(benchmark::kSecond);

void BM_OneCommandAgainstParallelCommandsAndCpuLimit200(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    test::TempDir dir;
    const Records records = writeRecords(dir, 200);
    const std::vector<std::string>& files = records.files;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : state) {
        bool okOne = false, okParallel = false;
        CpuTime cpuOne, cpuParallel;
        std::vector<std::string> all = kOutputs;
        all.insert(all.end(), files.begin(), files.end());
        const double one = seconds([&] { return runCli(all, &cpuOne) == 0; }, okOne);
        const double parallel = seconds(
            [&] { return singleCommands(files, kOutputs, cores, &cpuParallel); }, okParallel);
        if (!okOne || !okParallel) state.SkipWithError("an export failed");
        const double limit = cpuOne.seconds / static_cast<double>(cores);
        state.counters["one_command_s"] = one;
        state.counters["parallel_single_commands_s"] = parallel;
        state.counters["one_over_parallel"] = one / parallel;
        state.counters["one_command_cpu_s"] = cpuOne.seconds;
        state.counters["single_commands_cpu_s"] = cpuParallel.seconds;
        state.counters["cpu_limit_s"] = limit;
        state.counters["one_over_cpu_limit"] = one / limit;
        state.counters["cores"] = static_cast<double>(cores);
    }
    countRecords(state, records);
}
BENCHMARK(BM_OneCommandAgainstParallelCommandsAndCpuLimit200)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_OneCommand100(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    test::TempDir dir;
    const Records records = writeRecords(dir, 100);
    std::vector<std::string> args = kOutputs;
    args.push_back(dir.path().string());
    for (auto _ : state) {
        bool ok = false;
        const double s = seconds([&] { return runCli(args) == 0; }, ok);
        if (!ok) state.SkipWithError("the export failed");
        state.counters["one_command_100_s"] = s;
        state.counters["per_record_ms"] = 1000 * s / 100;
    }
    // What the outputs take on disk (page images, XML, PDF, workbook).
    std::uintmax_t bytes = 0;
    for (const char* sub : {"Xml", "pdf", "Excel"})
        if (fs::exists(dir.path() / sub)) bytes += bytesUnder(dir.path() / sub);
    state.counters["output_bytes_per_record"] = static_cast<double>(bytes) / 100;
    state.counters["output_bytes_per_test"] = static_cast<double>(bytes) / records.tests;
    countRecords(state, records);
}
BENCHMARK(BM_OneCommand100)->Iterations(1)->Unit(benchmark::kSecond);

void BM_JobReport100(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    test::TempDir dir;
    const Records records = writeRecords(dir, 100);
    const std::vector<std::string> args = {
        "report", dir.path().string(), "-o", dir.file("job.pdf"), "--title", "Bench"};
    for (auto _ : state) {
        bool ok = false;
        const double s = seconds([&] { return runCli(args) == 0; }, ok);
        if (!ok) state.SkipWithError("the job report failed");
        state.counters["job_report_100_s"] = s;
        state.counters["pdf_kb"] = static_cast<double>(fs::file_size(dir.file("job.pdf"))) / 1024;
    }
    countRecords(state, records);
}
BENCHMARK(BM_JobReport100)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace lumo
