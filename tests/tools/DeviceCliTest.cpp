/*
 * Runs the device command of lumo-cli in-process against a simulated M400 and checks exit code,
 * output and error text. The fixture starts the simulator and stores record 1; serial() puts the
 * simulator's port before a command, and run() adds the word device, passes the test's clock and
 * keeps the result in `last`, which the next run overwrites. The tests expect exit code 0 for
 * success, 1 when the device, the port or a save fails, and 2 when an argument or a plan file is
 * refused.
 */
#include "tests/support/CliRun.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestDeviceClock.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/AtomicFile.h"
#include "device/DeviceSettings.h"
#include "device/PortAdvice.h"
#include "records/luTest.h"
#include "records/luTestPlan.h"
#include "tools/lumo-cli/Cli.h"
#include "tools/lumo-devsim/SimRecord.h"

namespace lumo::test {
namespace {

class DeviceCli : public ::testing::Test {
  protected:
    // Uses EXPECT because ASSERT returns from the function, which a constructor does not allow. A
    // failed start is recorded with its error, and the test body still runs.
    DeviceCli() {
        std::string error;
        EXPECT_TRUE(simulator.start(error)) << error;
        engine.AddRecord(1, sim::makeRecord(1, 3));
    }
    // lumo-cli device with these arguments, on the simulator's clock; its streams are kept in
    // `last`.
    int run(cli::Args args) {
        args.insert(args.begin(), "device");
        last = cli::run(args, clock);
        return last.code;
    }
    cli::Args serial(cli::Args rest) {
        cli::Args a{"--serial", server.Path()};
        a.insert(a.end(), rest.begin(), rest.end());
        return a;
    }
    TempDir dir;
    // Has to stay declared before engine and server: members are initialised in declaration order,
    // and these two are references into it.
    SimulatorPty simulator{sim::simulatedModel("M400")};
    sim::DeviceEngine& engine = simulator.engine;
    sim::PtyServer& server = simulator.server;
    TestDeviceClock clock{[this] { return server.Quiet(); }};
    cli::CliRun last;
};

TEST_F(DeviceCli, VersionDirectoryAndRetrieval) {
    EXPECT_EQ(run(serial({"version"})), 0);
    EXPECT_EQ(last.out, "LUMO M400 V3.20\nmodel: M400\n");

    EXPECT_EQ(run(serial({"dir"})), 0);
    EXPECT_EQ(last.out, "0001  02/02/24 09:07:13  NORTH GRID UTILITY              SUBSTATION 11   "
                        "      FEEDER 1\n");

    const std::string file = dir.file("one.tst-lumo");
    EXPECT_EQ(run(serial({"retrieve", "1", "-o", file})), 0) << last.err;
    luTest record;
    ASSERT_TRUE(record.load(file, RecordSettings{}));
    // The block kept in the file must equal the one makeRecord() builds again from the same
    // arguments.
    EXPECT_EQ(record.deviceBlock, sim::makeRecord(1, 3).block);

    EXPECT_EQ(run(serial({"retrieve", "2", "-o", dir.file("two.tst-lumo")})), 1);
    EXPECT_EQ(last.err, "LUMO: Can't load test 2, test 002 not found\n");
}

// A record retrieved goes to the record library, as the window's download does.
TEST_F(DeviceCli, ARetrievedRecordGoesToTheLibrary) {
    // Without the two guards the record could go to the library of whoever runs the tests, and the
    // count below would depend on what that library already holds.
    EnvGuard data{"XDG_DATA_HOME", dir.file("data").c_str()};
    EnvGuard url{"LUMO_LIBRARY", nullptr};
    const std::string file = dir.file("one.tst-lumo");
    ASSERT_EQ(run(serial({"retrieve", "1", "-o", file})), 0) << last.err;
    EXPECT_EQ(last.err, "");
    const cli::CliRun found = cli::run({"library", "find", "--json"});
    ASSERT_EQ(found.code, 0) << found.err;
    const nlohmann::json records = nlohmann::json::parse(found.out);
    ASSERT_EQ(records.size(), 1u) << found.out;
    EXPECT_EQ(records[0]["path"], file);
}

TEST_F(DeviceCli, PlansGoToTheDeviceAndBack) {
    luTestPlan plan;
    // Type 0 is accepted by the M400 and listed as IEEE 30 Deg. Type 2 further down is named M400X
    // and refused, with exit code 1 because it takes the connected model to tell.
    plan.nPlanType = 0;
    plan.nTests = 1;
    plan.company = "NORTH GRID";
    ASSERT_TRUE(plan.save(dir.file("p.plan")));
    EXPECT_EQ(run(serial({"send-plan", dir.file("p.plan"), "3"})), 0) << last.err;
    EXPECT_EQ(run(serial({"plans"})), 0);
    EXPECT_EQ(last.out, "0003  IEEE 30 Deg        NORTH GRID\n");
    EXPECT_EQ(run(serial({"retrieve-plan", "3", "-o", dir.file("back.plan")})), 0);
    luTestPlan back;
    ASSERT_TRUE(back.load(dir.file("back.plan")));
    EXPECT_EQ(back.company, "NORTH GRID");

    plan.nPlanType = 2;
    ASSERT_TRUE(plan.save(dir.file("x.plan")));
    EXPECT_EQ(run(serial({"send-plan", dir.file("x.plan"), "4"})), 1);
    EXPECT_EQ(last.err,
              "LUMO: Test plan type M400X does not match device M400 connected to this PC\n");
}

TEST_F(DeviceCli, EveryFailureSaysWhatFailedAndKeepsTheFile) {
    luTestPlan plan;
    plan.nPlanType = 0;
    ASSERT_TRUE(plan.save(dir.file("p.plan")));
    const std::string kept = dir.file("kept");
    const std::string nowhere = dir.file("no such folder/one.tst-lumo");
    // 12000 lines of 6 bytes are 72000 bytes, more than the 65536 a reply may take. The last case
    // holds a pointer from busy.c_str(), so busy must not change once the table is built.
    std::string busy; // 72 KB of lines without the GO a plan upload waits for
    for (int i = 0; i < 12000; ++i)
        busy += "BUSY\r\n";
    // The cases fill this by position, so a new field belongs at the end with a default, or the
    // rows shift. cutAfter is -1 where the reply is not cut, and command is 0 where no fault is
    // wanted.
    struct Case {
        const char* what;
        char command; // the command letter the fault applies to
        int garbageLines;
        long cutAfter;
        const char* override; // the device's reply in place of its own, when given
        cli::Args args;
        std::string message;
        bool silent = false;        // no reply at all
        bool advised = false;       // a step the device did not answer: the port and what to check
        std::uint32_t waitedMs = 0; // the device's own time-out ran out on the clock
    };
    // An override stays once set: the cases that need the device's own reply come first.
    const Case cases[] = {
        {"noise before the record",
         'R',
         3,
         -1,
         nullptr,
         {"retrieve", "1", "-o", kept},
         "LUMO: The device sent no test record\n"},
        // About 90 KB of noise before the reply: a reply that does not end where it should is
        // read no further than 64 KB.
        {"a directory that never ends",
         'd',
         3000,
         -1,
         nullptr,
         {"dir"},
         "LUMO: The device sent more than a directory\n"},
        {"a plan directory that never ends",
         'p',
         3000,
         -1,
         nullptr,
         {"plans"},
         "LUMO: The device sent more than a directory\n"},
        {"a plan that never ends",
         'x',
         3000,
         -1,
         nullptr,
         {"retrieve-plan", "3", "-o", kept},
         "LUMO: The device sent more than a test plan\n"},
        {"a save that fails",
         0,
         0,
         -1,
         nullptr,
         {"retrieve", "1", "-o", nowhere},
         "LUMO: Unable to save test file " + nowhere + ": No such file or directory\n"},
        {"a bare DONE",
         'R',
         0,
         -1,
         "DONE\r\n",
         {"retrieve", "1", "-o", kept},
         "LUMO: The device sent no test record\n"},
        {"a directory cut before DONE",
         'd',
         0,
         20,
         nullptr,
         {"dir"},
         "LUMO: Can't read data from device (getdirectory)\n",
         false,
         true,
         3000},
        // A device that answers the attention and then stays silent.
        {"no version line",
         'W',
         0,
         -1,
         nullptr,
         {"version"},
         "LUMO: Can't read data from device (getversion)\n",
         true,
         true,
         3000},
        {"no version line before the directory",
         'W',
         0,
         -1,
         nullptr,
         {"dir"},
         "LUMO: Can't read data from device (getversion)\n",
         true,
         true,
         3000},
        {"no plan directory",
         'p',
         0,
         -1,
         nullptr,
         {"plans"},
         "LUMO: Can't read data from device (getdirectory)\n",
         true,
         true,
         3000},
        {"no GO for a plan",
         'r',
         0,
         -1,
         "BUSY\r\n",
         {"send-plan", dir.file("p.plan"), "3"},
         "LUMO: Unable to transfer testplan to device\n",
         false,
         true,
         10000},
        {"a wait for GO that never ends",
         'r',
         0,
         -1,
         busy.c_str(),
         {"send-plan", dir.file("p.plan"), "3"},
         "LUMO: The device sent more than a reply to a test plan\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFileAtomic(kept, "older file"));
        if (c.override) engine.SetReplyOverride(c.command, c.override);
        // A fresh Faults each round keeps one case's noise, cut or silence from reaching the next.
        // Reply overrides are not cleared this way.
        sim::Faults faults;
        faults.onlyFor = c.command;
        faults.garbageLines = c.garbageLines;
        faults.cutAfter = c.cutAfter;
        faults.silent = c.silent;
        server.SetFaults(faults);
        const std::uint32_t before = clock.now;
        EXPECT_EQ(run(serial(c.args)), 1);
        // An unsigned difference stays right when the counter wraps. The wait is a lower bound:
        // the cut directory must use up at least 3000 ms, while a waitedMs of 0 checks nothing.
        EXPECT_GE(static_cast<std::uint32_t>(clock.now - before), c.waitedMs);
        // The expected advice comes from portAdviceLines() for the simulator's port, so this
        // checks that it follows the message, not its wording. In the other branch the exact match
        // proves that no advice was added.
        if (c.advised) {
            DeviceSettings link;
            link.usbEnable = false;
            link.comDevice = server.Path();
            link.portChoice = PortChoice::CommandLine;
            EXPECT_EQ(last.err, c.message + "\n" +
                                    portAdviceLines(link, checkSerialPort(server.Path())) + "\n");
        } else {
            EXPECT_EQ(last.err, c.message);
        }
        EXPECT_EQ(readWholeFile(kept).value_or(""), "older file");
    }
    // Both uploads in the table aim at plan 3 and get no GO, so no plan may be stored there.
    EXPECT_FALSE(engine.Plan(3));
}

TEST_F(DeviceCli, BadArgumentsExitWithTwo) {
    // None of these rows names the simulator's port, so a refusal cannot rest on its answer. The
    // number rows catch a lenient parser: one that stops at the first character that is no digit
    // would read 0x10 as 0 and 1e1 as 1.
    const cli::Args cases[] = {
        {},
        {"--usb", "--serial", "/dev/null", "version"},
        {"--baud", "9600", "version"},
        {"retrieve", "1"},
        {"retrieve", "x1", "-o", "f"},
        {"retrieve", "0x10", "-o", "f"},
        {"retrieve", "1e1", "-o", "f"},
        {"send-plan", "p.plan", "129"},
        {"version", "extra"},
        {"reboot"},
    };
    for (const cli::Args& a : cases) {
        EXPECT_EQ(run(a), 2) << (a.empty() ? "" : a[0]);
        EXPECT_NE(last.err.find("usage: lumo-cli device"), std::string::npos) << last.err;
    }
    // The arguments are well formed here, yet a plan file that cannot be loaded still gives 2,
    // with its own message in place of the usage.
    EXPECT_EQ(run(serial({"send-plan", dir.file("missing.plan"), "1"})), 2);
    EXPECT_EQ(last.err, "LUMO: Unable to load test plan file\n");
}

TEST_F(DeviceCli, NumbersAreDecimalAndTheLinkOptionsMayFollowTheCommand) {
    // "0010" as the directory writes it is record ten, not octal eight.
    engine.AddRecord(8, sim::makeRecord(8, 2));
    // Record 8 is stored too, so that an octal reading of 0010 would find a record and be caught
    // by the block comparison below.
    engine.AddRecord(10, sim::makeRecord(10, 2));
    const std::string file = dir.file("ten.tst-lumo");
    EXPECT_EQ(run({"retrieve", "0010", "--output", file, "--serial", server.Path()}), 0)
        << last.err;
    luTest record;
    ASSERT_TRUE(record.load(file, RecordSettings{}));
    EXPECT_EQ(record.deviceBlock, sim::makeRecord(10, 2).block);
}

TEST_F(DeviceCli, PanelAndAMissingPort) {
    EXPECT_EQ(run(serial({"panel"})), 0);
    const std::string port = dir.file("no-such-tty");
    // A well-formed path fails when the port is opened, hence 1; error=2 is ENOENT. The empty path
    // below is refused as an argument, hence 2.
    EXPECT_EQ(run({"--serial", port, "version"}), 1);
    // The port and what to check, in the command line's words.
    EXPECT_EQ(last.err, "Warning: Can't open com port for device " + port + " error=2\n\nPort: " +
                            port + "\nCheck:\n- the port given with --serial: " + port +
                            " does not exist\n- the cable between the device and this computer (a "
                            "USB serial adapter's port appears when it is plugged in)\n- that the "
                            "device is switched on\n");
    // An empty path is no port (it would quietly mean USB).
    EXPECT_EQ(run({"--serial", "", "version"}), 2);
    EXPECT_NE(last.err.find("the serial port's path is empty"), std::string::npos) << last.err;
}

} // namespace
} // namespace lumo::test
