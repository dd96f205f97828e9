// The lumo-devsim program itself: options, the terminal link, record files and plan folder.

#include "tests/device/DeviceTestSupport.h"
#include "tests/support/PlanRows.h"

#include "records/luTest.h"
#include "records/luTestPlan.h"
#include "tools/lumo-devsim/SimRecord.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

// Runs the simulator with arguments; the first line it prints is the terminal's path.
class Devsim {
  public:
    // Returns once the program has printed one line or ended without printing. In the second case
    // path stays empty, which is how the tests below tell a refused start from a running
    // simulator.
    explicit Devsim(std::vector<std::string> args) {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        pid_ = ::fork();
        // The child must not return into the test code. It either becomes the program or leaves
        // through _exit with 127, which no test here takes for the program's own exit code.
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            // The pointers lead into args, which is this constructor's own copy, so the characters
            // may be handed over as non-const and stay valid until execv.
            std::vector<char*> argv{const_cast<char*>(LUMO_DEVSIM_PATH)};
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(LUMO_DEVSIM_PATH, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent's copy of the writing end has to be closed by now. With it open, the read
        // below would never see the end of the output of a program that exits without a line.
        std::FILE* f = ::fdopen(out[0], "r");
        char line[256] = {};
        if (std::fgets(line, sizeof line, f)) path = std::string(line, std::strcspn(line, "\n"));
        std::fclose(f);
    }
    // Asks the program to stop; one that does not stop within 5 s is killed and counts as a
    // failure (-1), so a broken stop cannot hang the test run.
    int stop() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        // 500 rounds of 10 ms make the 5 s. A program that had already exited is collected in the
        // first round with its own exit code, since the signal no longer changes it.
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // Once collected, the process number may be given to another process, so it is
                // forgotten here and the destructor sends no signal to it.
                pid_ = -1;
                // An end by a signal gives -1, so a program that does not handle SIGTERM is told
                // apart from one that exits with 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
    }
    // Ends the program when a failed ASSERT leaves the test early. After an explicit stop() pid_
    // is -1 and nothing is done.
    ~Devsim() {
        if (pid_ > 0) stop();
    }
    std::string path;

  private:
    pid_t pid_ = -1;
};

TEST(DevsimProgram, ServesRecordFilesOwnRecordsAndKeepsPlansInItsFolder) {
    TempDir dir;
    ScriptedUserInterface ui;
    luTest given;
    // The record goes through the device's text form into a record file, so the simulator is
    // started with a file that luTest itself saved.
    given.parseDeviceText(sim::recordText(sim::makeRecord(42, 2)), false, RecordSettings{});
    ASSERT_TRUE(given.save(dir.file("given.tst-lumo")));
    const std::string link = dir.file("tty");
    const std::string folder = dir.file("slots");

    DeviceSettings settings;
    settings.usbEnable = false;
    CSerialCom serial;
    CUsbCom usb;
    ZedDevice zed(serial, usb, settings);
    shortenProtocol(zed);
    zed.SetChannel(ui);
    {
        // Three records are expected from this: the file as number 1, then the two asked for with
        // --records as 2 and 3.
        Devsim sim({"--model", "M400Q5", "--link", link, "--folder", folder, "--records", "2",
                    dir.file("given.tst-lumo")});
        ASSERT_FALSE(sim.path.empty());
        EXPECT_EQ(fs::read_symlink(link).string(), sim.path);
        configureSerial(serial, link, dir.file("no-trace"));
        std::string line;
        ASSERT_TRUE(zed.GetVersion(line));
        EXPECT_EQ(zed.modelType, 1);
        ASSERT_TRUE(zed.ReadDirectory(false));
        ASSERT_EQ(zed.directoryCount, 3);
        EXPECT_EQ(zed.directory[0].circuit, "FEEDER 42"); // the file given is record 1
        EXPECT_EQ(zed.directory[2].number, 3);
        luTestPlan plan;
        plan.nPlanType = 1;
        plan.nTests = 1;
        plan.company = "KEPT";
        // The slot is the number in the name: "r012" is kept as plan012.plan and listed below as
        // number 12.
        ASSERT_TRUE(zed.UploadPlan(plan, "r012"));
        serial.ClosePort();
        EXPECT_EQ(sim.stop(), 0);
        // symlink_status looks at the link itself. Following it would report a link left behind as
        // absent, because the terminal it points to is gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    }
    EXPECT_TRUE(fs::exists(folder + "/plan012.plan"));
    // A new process that shares only the folder with the first, so a plan it lists must have been
    // read from disk. Without --link it is reached by the path it printed.
    Devsim again({"--model", "M400Q5", "--folder", folder});
    configureSerial(serial, again.path, dir.file("no-trace"));
    // With true the plans are listed, with false, as above, the records.
    ASSERT_TRUE(zed.ReadDirectory(true));
    ASSERT_EQ(zed.directoryCount, 1);
    EXPECT_EQ(zed.directory[0].number, 12);
    EXPECT_EQ(zed.directory[0].company, "KEPT");
    serial.ClosePort();
    EXPECT_TRUE(ui.messages.empty());
}

// A device switched off and on again at the same path: the operation that finds it silent
// closes the port, and the next one opens it afresh with the same settings.
TEST(DevsimProgram, APowerCycledDeviceAnswersTheNextOperation) {
    TempDir dir;
    ScriptedUserInterface ui;
    const std::string link = dir.file("tty");
    DeviceSettings settings;
    settings.usbEnable = false;
    CSerialCom serial;
    CUsbCom usb;
    ZedDevice zed(serial, usb, settings);
    shortenProtocol(zed);
    zed.SetChannel(ui);
    configureSerial(serial, link, dir.file("no-trace"));
    std::string line;
    {
        Devsim sim({"--model", "M400Q5", "--link", link});
        ASSERT_FALSE(sim.path.empty());
        ASSERT_TRUE(zed.GetVersion(line));
        EXPECT_EQ(zed.modelType, 1);
        EXPECT_EQ(sim.stop(), 0);
    }
    // The port is still open from GetVersion, so the failure comes from an operation on a port
    // whose far end has gone.
    EXPECT_FALSE(zed.ReadDirectory(false));
    EXPECT_FALSE(ui.messages.empty());
    EXPECT_FALSE(serial.IsOpen());

    ui.messages.clear();
    // Another model at the same path: modelType 2 instead of 1 shows that the answer comes from
    // this process and is not a value kept from the first.
    Devsim again({"--model", "M400X", "--link", link});
    ASSERT_FALSE(again.path.empty());
    EXPECT_TRUE(zed.GetVersion(line));
    EXPECT_EQ(zed.modelType, 2);
    EXPECT_TRUE(zed.ReadDirectory(false));
    EXPECT_TRUE(ui.messages.empty());
    serial.ClosePort();
}

// The PC-driven test's two fault flags, through a run from lumo-cli: the overshoot's message
// reaches the operator, and the bytes after the test entry are not taken into the record.
TEST(DevsimProgram, PcTestFlagsOvershootAndSendLongData) {
    TempDir dir;
    luTestPlan plan;
    plan.nPlanType = 2;
    plan.nKneeType = 1;
    plan.nTests = 1;
    // The 600 is looked for again as nNamePlateNum in the record that the run writes.
    plan.rows[0] = planRow(3, kTestRatio | kTestExcitation, 600, 5.0, 500);
    ASSERT_TRUE(plan.save(dir.file("one.plan")));
    const std::string out = dir.file("run.tst-lumo");

    Devsim sim({"--voltage-too-high", "--long-data", "40"});
    ASSERT_FALSE(sim.path.empty());
    // The quotes keep each path one word for the shell. Error output joins the text that is
    // searched below, and the empty input gives any question an end of file instead of a wait.
    const std::string command = std::string(LUMO_CLI_PATH) + " device --serial '" + sim.path +
                                "' run-test '" + dir.file("one.plan") + "' -o '" + out +
                                "' --yes 2>&1 </dev/null";
    std::FILE* run = ::popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string text;
    char buffer[512];
    // Reads to the end before pclose waits for the program, which could otherwise block on a full
    // pipe and never exit.
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, run))
        text.append(buffer, n);
    const int status = ::pclose(run);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << text;
    EXPECT_NE(text.find("VOLTAGE TOO HIGH!"), std::string::npos) << text;
    EXPECT_NE(text.find("Record with 1 test written to " + out), std::string::npos) << text;
    luTest record;
    ASSERT_TRUE(record.load(out, RecordSettings{}));
    ASSERT_EQ(record.numtests, 1);
    EXPECT_EQ(record.tests[0].nNamePlateNum, 600);
    EXPECT_EQ(sim.stop(), 0);
}

TEST(DevsimProgram, RefusesBadArgumentsWithTwoAndHelpsWithZero) {
    // Unknown values, malformed numbers, an unknown option and an option without its value. The
    // 5000 is a proper number and is refused all the same, so --long-data has an upper limit.
    const std::vector<std::vector<std::string>> cases = {
        {"--model", "M500"}, {"--records", "x"},   {"--taps", "0"},         {"--delay", "-5"},
        {"--cut", "0x10"},   {"--only", "ab"},     {"--frobnicate"},        {"--link"},
        {"--baud", "0"},     {"--garbage", "1.5"}, {"--long-data", "5000"}, {"--long-data", "x"}};
    for (const auto& args : cases) {
        Devsim sim(args);
        EXPECT_TRUE(sim.path.empty()) << args[0];
        // Exactly 2 is asked for, because a program that could not be started would give 127 and
        // one that had to be killed -1.
        EXPECT_EQ(sim.stop(), 2) << args[0];
    }
    // The help, read to its end (the program exits at once).
    std::FILE* help = ::popen(LUMO_DEVSIM_PATH " --help", "r");
    ASSERT_NE(help, nullptr);
    std::string text;
    char buffer[512];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, help))
        text.append(buffer, n);
    const int status = ::pclose(help);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const char* option :
         {"--model", "--link", "--folder", "--records", "--taps", "--baud", "--silent", "--delay",
          "--cut", "--garbage", "--only", "--voltage-too-high", "--long-data", "RECORD_FILE"})
        EXPECT_NE(text.find(option), std::string::npos) << option << " missing in:\n" << text;
}

} // namespace
} // namespace lumo::test
