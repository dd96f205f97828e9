// lumo-cli export and report stopped by a kill (SIGTERM) or a closed terminal (SIGHUP) while
// their report generators run: the generators end with the command, every report made is
// whole and counted once, nothing half-written or temporary is left, and no earlier output is
// replaced. What an earlier run that was killed outright left is removed by the next one.

#include "core/AtomicFile.h"
#include "tests/support/CliChild.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <thread>

namespace lumo::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::CliChild;

const std::string kSample = LUMO_SAMPLES_DIR "/three-taps.tst-lumo";
const std::string kCli = LUMO_BIN_DIR "/lumo-cli";

bool wholePdf(const fs::path& path) {
    const std::string bytes = readWholeFile(path.string()).value_or("");
    return bytes.starts_with("%PDF") && bytes.find("%%EOF", bytes.size() - 16) != std::string::npos;
}

std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file()) out.push_back(e.path());
    return out;
}

std::size_t pdfsIn(const fs::path& folder) {
    std::size_t n = 0;
    for (const fs::path& p : filesIn(folder))
        n += p.extension() == ".pdf" && p.filename().string()[0] != '.';
    return n;
}

// Programs still running that name the folder on their command line (a generator left over).
int programsNaming(const fs::path& folder) {
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string cmdline =
            readWholeFile((e.path() / "cmdline").string()).value_or(std::string());
        if (cmdline.find(folder.string()) != std::string::npos) ++n;
    }
    return n;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

void backdate(const fs::path& path) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - 1h);
}

struct StopSignal {
    const char* what;
    int number;
};
const StopSignal kStops[] = {{"a kill", SIGTERM}, {"a closed terminal", SIGHUP}};

TEST(CliSignal, AnExportStoppedWhileItsPdfsAreMadeCountsEachRecordOnce) {
    for (const StopSignal& stop : kStops) {
        SCOPED_TRACE(stop.what);
        test::TempDir dir;
        constexpr int kRecords = 40;
        for (int i = 0; i < kRecords; ++i)
            fs::copy_file(kSample, dir.file("R" + std::to_string(100 + i) + ".tst-lumo"));
        // A temporary PDF that a generator killed mid-write left in an earlier run.
        fs::create_directories(dir.path() / "pdf");
        const fs::path left = dir.path() / "pdf" / ".R100.pdf.vQ4rXh";
        ASSERT_TRUE(writeFileAtomic(left.string(), "%PDF-1.4 half"));
        backdate(left);

        CliChild child(kCli, {"export", "--pdf", "--jobs", "2", "--install-dir", LUMO_BIN_DIR,
                              dir.path().string()});
        ASSERT_TRUE(waitUntil([&] { return pdfsIn(dir.path()) > 0; }, 60s));
        child.signal(stop.number);
        ASSERT_EQ(child.exitStatus(30000), 1) << child.output;
        child.waitFor("\x01", 200); // what it said last
        EXPECT_FALSE(fs::exists(left));

        const std::size_t made = pdfsIn(dir.path());
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            child.output, m,
            std::regex("lumo-cli: 40 records: (\\d+) exported, 0 failed; interrupted, "
                       "(\\d+) not started\n")))
            << child.output;
        EXPECT_EQ(std::stoul(m[1]), made) << child.output;
        EXPECT_EQ(std::stoul(m[1]) + std::stoul(m[2]), 40u) << child.output;
        EXPECT_LT(made, 40u);
        EXPECT_EQ(child.output.find("failed:"), std::string::npos) << child.output;
        EXPECT_EQ(child.output.find("aborted before"), std::string::npos) << child.output;
        for (const fs::path& p : filesIn(dir.path())) {
            EXPECT_NE(p.filename().string()[0], '.') << p;
            if (p.extension() == ".pdf") {
                EXPECT_TRUE(wholePdf(p)) << p;
            }
        }
        // No generator goes on writing after the command has gone.
        EXPECT_EQ(programsNaming(dir.path()), 0);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(pdfsIn(dir.path()), made);
    }
}

// The job report's generator is stopped with the command: the job PDF of an earlier run stays
// as it was, and the temporary folder of report data goes. A folder such a run left when it
// was killed outright is removed by the next run; one in use by another run is not.
TEST(CliSignal, AJobReportStoppedLeavesTheEarlierPdfAndNoReportData) {
    for (const StopSignal& stop : kStops) {
        SCOPED_TRACE(stop.what);
        test::TempDir dir;
        const std::string install = dir.file("install"), temp = dir.file("tmp");
        fs::create_directories(install);
        fs::create_directories(temp);
        // A generator that says it has started, then lays out for a long time.
        const std::string started = dir.file("started");
        ASSERT_TRUE(writeFileAtomic(install + "/clReportExport",
                                    "#!/bin/sh\ntouch '" + started + "'\nexec sleep 30\n"));
        fs::permissions(install + "/clReportExport", fs::perms::owner_all);
        for (int i = 0; i < 3; ++i)
            fs::copy_file(kSample, dir.file("R" + std::to_string(i) + ".tst-lumo"));
        const std::string out = dir.file("job.pdf");
        ASSERT_TRUE(writeFileAtomic(out, "%PDF-1.4 the earlier job report"));
        const fs::path abandoned = fs::path(temp) / "lumo-job-Ab12Cd";
        fs::create_directories(abandoned);
        ASSERT_TRUE(writeFileAtomic((abandoned / "record1.xml").string(), "<x/>"));
        backdate(abandoned);

        CliChild child(kCli,
                       {"report", "-o", out, "--install-dir", install, dir.file("R0.tst-lumo"),
                        dir.file("R1.tst-lumo"), dir.file("R2.tst-lumo")},
                       {"TMPDIR=" + temp});
        ASSERT_TRUE(waitUntil([&] { return fs::exists(started); }, 30s)) << child.output;
        EXPECT_FALSE(fs::exists(abandoned));
        child.signal(stop.number);
        EXPECT_EQ(child.exitStatus(30000), 1) << child.output;
        child.waitFor("\x01", 200);
        EXPECT_NE(child.output.find("lumo-cli: Aborted; no job report was written\n"),
                  std::string::npos)
            << child.output;
        EXPECT_EQ(*readWholeFile(out), "%PDF-1.4 the earlier job report");
        EXPECT_TRUE(fs::is_empty(temp)) << filesIn(temp).size();
        EXPECT_EQ(programsNaming(dir.path()), 0);
        fs::remove(started);
    }
}

// A generator that dies of a signal is named by it.
TEST(CliSignal, AGeneratorEndedByASignalIsNamedByIt) {
    test::TempDir dir;
    const std::string install = dir.file("install");
    fs::create_directories(install);
    ASSERT_TRUE(writeFileAtomic(install + "/clReportExport", "#!/bin/sh\nkill -SEGV $$\n"));
    fs::permissions(install + "/clReportExport", fs::perms::owner_all);
    fs::copy_file(kSample, dir.file("R.tst-lumo"));
    const std::string out = dir.file("job.pdf");
    const CliRun r = run({"report", "-o", out, "--install-dir", install, dir.file("R.tst-lumo")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "lumo-cli: The report generator could not make " + out + " (signal SIGSEGV)\n");
}

} // namespace
} // namespace lumo::cli
