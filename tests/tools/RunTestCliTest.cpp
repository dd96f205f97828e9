// lumo-cli device run-test against the simulator on a pseudo-terminal: a two-row plan run with
// --yes to a record file, and the program run as a child stopped during a row by a signal or
// by the simulator going away.
#include "tests/support/CliChild.h"
#include "tests/support/CliRun.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/PlanRows.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestDeviceClock.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "device/DeviceClock.h"
#include "records/ByteIO.h"
#include "records/luTest.h"
#include "records/luTestPlan.h"
#include "tools/lumo-cli/Cli.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

class RunTestCli : public ::testing::Test {
  protected:
    RunTestCli() {
        std::string error;
        EXPECT_TRUE(simulator.start(error)) << error;
        plan.nPlanType = 2;
        plan.nKneeType = 3;
        plan.nTests = 2;
        plan.company = "NORTH GRID";
        plan.rows[0] = planRow(3, kTestRatio | kTestExcitation, 1200, 5.0, 500);
        plan.rows[1] = planRow(2, kTestRatio, 900, 2.5, 0);
        EXPECT_TRUE(plan.save(planFile));
    }

    // The simulator's entry k with the plan's nameplate and knee type.
    std::vector<std::uint8_t> expectedEntry(int k) { return expectedEntry(engine, k); }
    std::vector<std::uint8_t> expectedEntry(const sim::DeviceEngine& device, int k) {
        const auto sent = device.PcTestEntries();
        EXPECT_GT(sent.size(), static_cast<std::size_t>(k));
        std::vector<std::uint8_t> e(sent[static_cast<std::size_t>(k)].begin(),
                                    sent[static_cast<std::size_t>(k)].end());
        const PlanTest& r = plan.rows[static_cast<std::size_t>(k)];
        writeU16(e, 142, static_cast<std::uint16_t>(r.nNamePlateNum));
        writeU16(e, 144, static_cast<std::uint16_t>(r.fNamePlateDen * 10));
        e[146] = static_cast<std::uint8_t>(plan.nKneeType);
        return e;
    }
    static std::vector<std::uint8_t> entryOf(const luTest& r, int k) {
        const auto from = r.deviceBlock.begin() + static_cast<long>(kTestEntryBase) +
                          static_cast<long>(kTestEntrySize) * k;
        return {from, from + static_cast<long>(kTestEntrySize)};
    }

    // lumo-cli with these arguments; its streams are kept in `last`.
    int run(const cli::Args& args) {
        last = cli::run(args);
        return last.code;
    }

    TempDir dir;
    SimulatorPty simulator{sim::simulatedModel("M400X")};
    sim::DeviceEngine& engine = simulator.engine;
    sim::PtyServer& server = simulator.server;
    cli::CliRun last;
    luTestPlan plan;
    std::string planFile = dir.file("two.plan");
    std::string outFile = dir.file("run.tst-lumo");
};

TEST_F(RunTestCli, YesRunsEveryRowToARecord) {
    EnvGuard data{"XDG_DATA_HOME", dir.file("data").c_str()};
    EnvGuard url{"LUMO_LIBRARY", nullptr};
    sim::PcTestOptions options;
    options.voltageTooHigh = true;
    options.extraDataBytes = 12;
    engine.SetPcTestOptions(options);
    const int status =
        run({"device", "--serial", server.Path(), "run-test", planFile, "-o", outFile, "--yes"});
    ASSERT_EQ(status, 0) << last.err << last.out;
    EXPECT_EQ(last.err, "");
    const std::string text = last.out;
    for (const char* shown :
         {"Test #: 1 X1-X5 / Type: Ratio & Excitation\n", "Test #: 2 X1-X4 / Type: Ratio Only\n",
          "Set test voltage range to 500V\n\nClick \"Start Test\" to begin\n",
          "TURNS RATIO TEST\nRAISE VOLTAGE FOR RATIO TEST (100V MAX)\n", "VOLTAGE TOO HIGH!\n",
          "Voltage: 45.6 V  Current: 0.0228", "Polarity: Out of Phase",
          "Record with 2 tests written to "})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    EXPECT_EQ(engine.CommandLog(), "BTBt");

    luTest record;
    ASSERT_TRUE(record.load(outFile, RecordSettings{}));
    ASSERT_EQ(record.numtests, 2);
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(entryOf(record, k), expectedEntry(k)) << "test " << k;
    EXPECT_EQ(record.tests[1].nNamePlateNum, 900);
    // The record went to the library, as a run in the window does.
    const cli::CliRun found = cli::run({"library", "find", "--json"});
    ASSERT_EQ(found.code, 0) << found.err;
    const nlohmann::json records = nlohmann::json::parse(found.out);
    ASSERT_EQ(records.size(), 1u) << found.out;
    EXPECT_EQ(records[0]["path"], outFile);
}

TEST_F(RunTestCli, BadPlanAndDeadDevice) {
    std::ofstream(dir.file("bad.plan")) << "no plan";
    EXPECT_EQ(run({"device", "--serial", server.Path(), "run-test", dir.file("bad.plan"), "--yes"}),
              2);
    EXPECT_EQ(last.err, "LUMO: Unable to load test plan file\n");
    // A device that never answers the attention: nothing is written.
    sim::Faults silent;
    silent.silent = true;
    server.SetFaults(silent);
    // Its time-outs, at their own lengths, on the test's clock.
    TestDeviceClock clock{[this] { return server.Quiet(); }};
    last = cli::run(
        {"device", "--serial", server.Path(), "run-test", planFile, "-o", outFile, "--yes"}, clock);
    EXPECT_EQ(last.code, 1);
    EXPECT_FALSE(last.err.empty());
    EXPECT_FALSE(fs::exists(outFile));
    // A port that is not there: its message once; the run does not try the port again.
    const std::string missing = dir.file("no-such-tty");
    EXPECT_EQ(run({"device", "--serial", missing, "run-test", planFile, "-o", outFile, "--yes"}),
              1);
    const std::string open = "Can't open com port for device " + missing;
    const auto first = last.err.find(open);
    ASSERT_NE(first, std::string::npos) << last.err;
    EXPECT_EQ(last.err.find(open, first + 1), std::string::npos) << last.err;
    EXPECT_FALSE(fs::exists(outFile));
}

// The CT's serial number and the operator reach the record; an output that cannot be written
// keeps the measured record in the state folder, named on stderr, with status 1.
TEST_F(RunTestCli, SerialNumberOperatorAndAKeptCopyWhenTheOutputCannotBeWritten) {
    const std::string state = dir.file("state");
    EnvGuard xdg("XDG_STATE_HOME", state.c_str());
    std::ofstream(dir.file("not-a-folder")) << "x";
    const std::string unwritable = dir.file("not-a-folder") + "/run.tst-lumo";
    const int status =
        run({"device", "--serial", server.Path(), "run-test", planFile, "-o", unwritable, "--yes",
             "--serial-number", "CT-4471", "--operator", "R. Vance"});
    EXPECT_EQ(status, 1) << last.err;
    const std::string message = last.err;
    const std::string said = "the record is kept in ";
    const auto at = message.find(said);
    ASSERT_NE(at, std::string::npos) << message;
    const std::string kept =
        message.substr(at + said.size(), message.find('\n', at) - at - said.size());
    EXPECT_TRUE(fs::path(kept).is_absolute()) << kept;
    EXPECT_EQ(fs::path(kept).parent_path(), fs::path(state) / "lumo" / "unsaved");
    const std::string name = fs::path(kept).filename().string();
    EXPECT_EQ(name.rfind("RunTest-", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("RunTest-YYYYMMDD-HHMMSS.tst-lumo").size()) << name;
    luTest record;
    ASSERT_TRUE(record.load(kept, RecordSettings{}));
    ASSERT_EQ(record.numtests, 2);
    EXPECT_EQ(entryOf(record, 1), expectedEntry(1));
    EXPECT_EQ(record.serialnumber, "CT-4471");
    EXPECT_EQ(record.operatorname, "R. Vance");
    EXPECT_EQ(record.company, "NORTH GRID");

    // A text longer than the record's field is refused before anything runs.
    EXPECT_EQ(run({"device", "--serial", server.Path(), "run-test", planFile, "-o", outFile,
                   "--yes", "--operator", std::string(21, 'O')}),
              2);
    EXPECT_NE(last.err.find("longer than the 20 characters the record keeps"), std::string::npos)
        << last.err;
    // So is a character the record's code page cannot hold.
    EXPECT_EQ(run({"device", "--serial", server.Path(), "run-test", planFile, "-o", outFile,
                   "--yes", "--serial-number", "CT \xE2\x9C\x93"}),
              2);
    EXPECT_NE(last.err.find("--serial-number has a character the device cannot store: "
                            "\"\xE2\x9C\x93\""),
              std::string::npos)
        << last.err;
    EXPECT_FALSE(fs::exists(outFile));

    // Typed in UTF-8, kept in the code page: twenty accented letters fill the field exactly.
    std::string accented;
    for (int i = 0; i < 20; ++i)
        accented += "\xC3\xA9";
    ASSERT_EQ(run({"device", "--serial", server.Path(), "run-test", planFile, "-o", outFile,
                   "--yes", "--operator", accented}),
              0)
        << last.err;
    ASSERT_TRUE(record.load(outFile, RecordSettings{}));
    EXPECT_EQ(record.operatorname, std::string(20, '\xE9'));
}

// Waits on the clock until the simulator's command log reads `log`.
bool waitForLog(const sim::DeviceEngine& engine, const std::string& log) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (engine.CommandLog() != log) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Ctrl+C, a kill and a closed terminal during the second row all stop the device's test and
// keep the first row; the simulator stopping mid-row (the device gone) keeps it too.
// A stop in the middle of the second row, by each way a run can be ended. The cases run as
// separate tests, so each waits out its own device and they run side by side.
struct SecondRowStop {
    const char* name;
    const char* what;
    int signal; // 0: the simulator goes away instead
    const char* log;
};

void PrintTo(const SecondRowStop& c, std::ostream* os) {
    *os << c.what;
}

class RunTestCliStop : public RunTestCli, public ::testing::WithParamInterface<SecondRowStop> {};

TEST_P(RunTestCliStop, AStopDuringTheSecondRowKeepsTheFirstTest) {
    const SecondRowStop& c = GetParam();
    SCOPED_TRACE(c.what);
    fs::remove(outFile);
    // A device of its own for each case.
    SimulatorPty simulated(sim::simulatedModel("M400X"));
    sim::DeviceEngine& device = simulated.engine;
    std::string error;
    ASSERT_TRUE(simulated.start(error)) << error;
    // The second row's test never says a word: it is under way until it is stopped.
    device.SetReplyOverride('t', "");
    CliChild child(LUMO_CLI_PATH, {"device", "--serial", simulated.path(), "run-test", planFile,
                                   "-o", outFile, "--yes"});
    ASSERT_TRUE(child.waitFor("Test #: 2 X1-X4", 10000)) << child.output;
    // The row is started (attention and "t") before the run reads the device.
    ASSERT_TRUE(waitForLog(device, "BTBt")) << device.CommandLog();
    if (c.signal)
        child.signal(c.signal);
    else
        simulated.unplug();
    EXPECT_EQ(child.exitStatus(10000), 4) << child.output;
    EXPECT_EQ(device.CommandLog(), c.log);
    // What the child wrote last may still be in the pipe after it ended.
    EXPECT_TRUE(child.waitFor("Record with 1 test written to " + outFile, 5000)) << child.output;
    luTest record;
    ASSERT_TRUE(record.load(outFile, RecordSettings{}));
    ASSERT_EQ(record.numtests, 1);
    EXPECT_EQ(entryOf(record, 0), expectedEntry(device, 0));
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayARunEnds, RunTestCliStop,
    ::testing::Values(SecondRowStop{"CtrlC", "Ctrl+C", SIGINT, "BTBtS"},
                      SecondRowStop{"Kill", "a kill", SIGTERM, "BTBtS"},
                      SecondRowStop{"ClosedTerminal", "a closed terminal", SIGHUP, "BTBtS"},
                      SecondRowStop{"DeviceGone", "the device gone", 0, "BTBt"}),
    [](const ::testing::TestParamInfo<SecondRowStop>& info) {
        return std::string(info.param.name);
    });

// A device clock whose time never passes: a read on it ends only when the device answers or
// something stops the read.
class FrozenDeviceClock : public DeviceClock {
  public:
    std::uint32_t TickCount() override { return 0; }
    void Sleep(std::uint32_t) override {}
    bool WaitFor(std::uint32_t ms, const std::function<bool(std::uint32_t)>& wait) override {
        return wait(std::min(ms, kPollPassMs));
    }
};

// A stop that comes while the run waits for the device's reply is seen in the wait itself:
// the test under way is stopped and the first row kept, although the read would never time
// out on this clock.
TEST_F(RunTestCli, AStopWhileTheRunWaitsForTheDeviceEndsTheWait) {
    engine.SetReplyOverride('t', ""); // the second row's test never says a word
    FrozenDeviceClock clock;
    auto command = std::async(std::launch::async, [&] {
        return cli::run(
            {"device", "--serial", server.Path(), "run-test", planFile, "-o", outFile, "--yes"},
            clock);
    });
    ASSERT_TRUE(waitForLog(engine, "BTBt")) << engine.CommandLog();
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    const bool ended = command.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended) simulator.unplug(); // ends the read, so the test fails instead of hanging
    ASSERT_TRUE(ended) << "the run still waits for the device after the stop";
    const cli::CliRun r = command.get();
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_EQ(engine.CommandLog(), "BTBtS");
    EXPECT_NE(r.out.find("Record with 1 test written to " + outFile), std::string::npos) << r.out;
}

TEST_F(RunTestCli, AStopBeforeAnyRowCompletedIsAStopWithNothingWritten) {
    // The first row's test never ends.
    engine.SetReplyOverride('T', "");
    CliChild child(LUMO_CLI_PATH, {"device", "--serial", server.Path(), "run-test", planFile, "-o",
                                   outFile, "--yes"});
    ASSERT_TRUE(waitForLog(engine, "BT")) << engine.CommandLog();
    child.signal(SIGTERM);
    EXPECT_EQ(child.exitStatus(10000), 4) << child.output;
    EXPECT_TRUE(child.waitFor("No test completed: nothing written", 5000)) << child.output;
    EXPECT_FALSE(fs::exists(outFile));
}

} // namespace
} // namespace lumo::test
