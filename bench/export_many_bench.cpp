// Exporting many records: one lumo-cli export command for 40 records (XML, PDF and workbook)
// against 40 single commands on the same records, and one command for 100 records. The
// programs run as a user starts them; the figures are in the counters (seconds). Also the
// job report of 100 such records: one PDF with its cover and summary table.

#include "records/TapNames.h"
#include "records/luTest.h"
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
#include <sys/wait.h>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to each child, which is how the
// platform setting made with setenv reaches it.
extern char** environ;

namespace lumo {
namespace {

namespace fs = std::filesystem;

// A record of 3 to 10 tests (by its number) with 40 measured points a test.
luTest benchRecord(int n) {
    luTest r;
    r.company = "Northfield Utility";
    r.station = "Substation " + std::to_string(n);
    // Record 0 has 3 tests, record 7 has 10 and record 8 has 3 again, so 40 records hold 260 tests
    // and 100 hold 642.
    r.numtests = 3 + n % 8;
    r.deviceversion = 2;
    r.taporder = defaultTapOrder();
    for (int t = 0; t < r.numtests; ++t) {
        TestResult& tr = r.tests[static_cast<std::size_t>(t)];
        tr.nTapConnection = t % 10 + 1;
        tr.uTestType = 7;
        tr.nNamePlateNum = 600;
        tr.fNamePlateDen = 5;
        // Starts just under the nameplate's 600 / 5 = 120, meets it at t = 4 and ends at 120.25
        // for the tenth test.
        tr.fTestRatio = 119.8 + 0.05 * t;
        tr.fKneeVtg30 = 250 + t;
        tr.fKneeCur30 = 0.03;
        for (int k = 0; k < 40; ++k) {
            // Steps of 20 % take the current from 0.001 to about 1.22 at the fortieth point.
            const double a = 0.001 * std::pow(1.2, k);
            tr.dpAmps[static_cast<std::size_t>(k)] = a;
            tr.dpVolts[static_cast<std::size_t>(k)] = 300 * a / (a + 0.03) + 5 * a;
        }
    }
    return r;
}

// Writes the records as files into the folder and returns their paths in order. Numbering from
// 1000 keeps the names equally long, so sorting by name gives the order of creation.
std::vector<std::string> writeRecords(const test::TempDir& dir, int count) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        luTest r = benchRecord(i);
        files.push_back(dir.file("R" + std::to_string(1000 + i) + ".tst-lumo"));
        r.filePath = files.back();
        r.save(r.filePath);
    }
    return files;
}

// Runs the program to its end and returns its exit code, or -1 if it could not be spawned or did
// not exit normally. Callers take 0 as the only success.
int runCli(std::vector<std::string> args) {
    const std::string program = std::string(LUMO_BIN_DIR) + "/lumo-cli";
    // Must come before the pointers are gathered: inserting moves the strings, which would leave
    // earlier pointers invalid.
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // The argument list has to end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and error are discarded in the child only; this process keeps its own for
    // the benchmark's results.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly, and on failure there is no child to wait for.
    if (rc != 0) return -1;
    int status = 0;
    // Waiting here puts the child's whole run, start-up included, into the caller's timing and
    // also reaps it.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns the wall time of the work and passes its success out through ok, so a failed run still
// yields a duration.
double seconds(const std::function<bool()>& work, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const std::vector<std::string> kOutputs = {"export", "--xml", "--pdf", "--xlsx", "--force"};

// Both ways run on the same files, the single command first. Writing the records is not timed.
void BM_OneCommandAgainstSingleCommands40(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    test::TempDir dir;
    const std::vector<std::string> files = writeRecords(dir, 40);
    for (auto _ : state) {
        bool okOne = false, okSingle = true;
        std::vector<std::string> all = kOutputs;
        all.insert(all.end(), files.begin(), files.end());
        const double one = seconds([&] { return runCli(all) == 0; }, okOne);
        const double single = seconds(
            [&] {
                // Stops at the first failure; the shortened time is then marked by the error
                // below.
                for (const std::string& f : files) {
                    std::vector<std::string> args = kOutputs;
                    args.push_back(f);
                    if (runCli(args) != 0) return false;
                }
                return true;
            },
            okSingle);
        if (!okOne || !okSingle) state.SkipWithError("an export failed");
        state.counters["one_command_s"] = one;
        state.counters["single_commands_s"] = single;
        // Below 1 the single command is faster: 10 s against 40 s gives 0.25.
        state.counters["one_over_single"] = one / single;
    }
}
BENCHMARK(BM_OneCommandAgainstSingleCommands40)->Iterations(1)->Unit(benchmark::kSecond);

void BM_OneCommand100(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    test::TempDir dir;
    const std::vector<std::string> files = writeRecords(dir, 100);
    std::vector<std::string> args = kOutputs;
    // Here the folder is passed instead of each file's path.
    args.push_back(dir.path().string());
    for (auto _ : state) {
        bool ok = false;
        const double s = seconds([&] { return runCli(args) == 0; }, ok);
        if (!ok) state.SkipWithError("the export failed");
        state.counters["one_command_100_s"] = s;
        // Seconds to milliseconds, shared over the 100 records: 25 s is 250 ms each.
        state.counters["per_record_ms"] = 1000 * s / 100;
    }
}
BENCHMARK(BM_OneCommand100)->Iterations(1)->Unit(benchmark::kSecond);

void BM_JobReport100(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    test::TempDir dir;
    // The returned paths are not needed, as the report is given the folder.
    writeRecords(dir, 100);
    const std::vector<std::string> args = {
        "report", dir.path().string(), "-o", dir.file("job.pdf"), "--title", "Bench"};
    for (auto _ : state) {
        bool ok = false;
        const double s = seconds([&] { return runCli(args) == 0; }, ok);
        if (!ok) state.SkipWithError("the job report failed");
        state.counters["job_report_100_s"] = s;
        // Size in units of 1024 bytes, taken after the timing has ended.
        state.counters["pdf_kb"] = static_cast<double>(fs::file_size(dir.file("job.pdf"))) / 1024;
    }
}
BENCHMARK(BM_JobReport100)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace lumo
