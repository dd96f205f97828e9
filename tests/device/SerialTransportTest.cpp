/*
 * Drives the serial port through a real pseudo-terminal and the file system, checking line
 * reading, sending, the trace file, open errors and interrupted waits. The fixture points the port
 * at the terminal's path, and each test plays the instrument at the other end by queueing replies
 * and collecting what was sent. Since a send throws away unread input, a reply has to be queued
 * after the send it answers. Most waits run in real time, so their limits are loose; one test puts
 * in a test clock to check the exact time-out.
 */
#include "tests/device/DeviceTestSupport.h"
#include "tests/support/TestDeviceClock.h"

#include "core/AtomicFile.h"

#include <cerrno>
#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int msSince(Clock::time_point t) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

class SerialPort : public ::testing::Test {
  protected:
    // The trace folder is only named here, not created, so a test that wants a trace has to make
    // it first.
    SerialPort() {
        traceFolder = (dir.path() / "trace").string();
        configureSerial(com, pty.path(), traceFolder);
        com.SetChannel(ui);
    }
    TempDir dir;
    ScriptedUserInterface ui;
    RawPty pty;
    std::string traceFolder;
    CSerialCom com;
};

struct LineCase {
    const char* name;
    std::string sent;
    // Counts the closing zero as a C buffer would: a capacity of 5 leaves room for four
    // characters.
    std::size_t capacity;
    std::vector<std::pair<bool, std::string>> lines; // result and text of each ReadLine
};

// A line ends at CR, and one more byte is then taken unseen: in "AB\rXCD\r\n" the X is lost and
// the next line is "CD". A failed read still hands over what it had collected. The text with a
// zero byte is given its length, as the literal would otherwise end there.
TEST_F(SerialPort, LineRules) {
    const LineCase cases[] = {
        {"crlf ends a line and the line feed goes with it",
         std::string("OK\r\nNEXT\r\n"),
         260,
         {{true, "OK"}, {true, "NEXT"}}},
        {"byte 0 is stored as a space", std::string("A\0B\r\n", 5), 260, {{true, "A B"}}},
        {"a line feed before the carriage return stays", "A\nB\r\n", 260, {{true, "A\nB"}}},
        {"a line that fills the buffer fails", "ABCDEFG\r\n", 5, {{false, "ABCD"}}},
        {"the byte after CR goes whatever it is", "AB\rXCD\r\n", 260, {{true, "AB"}, {true, "CD"}}},
        {"no carriage return in time fails", "PARTIAL", 260, {{false, "PARTIAL"}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(com.SendBytes("", 0)); // throws away what the last case left unread
        pty.send(c.sent);
        // The reads of one case share a single send, so the second also shows that the first left
        // the following line untouched.
        for (const auto& [ok, text] : c.lines) {
            std::string line;
            EXPECT_EQ(com.ReadLine(line, c.capacity, -1), ok);
            EXPECT_EQ(line, text);
        }
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(SerialPort, TheDefaultWaitIsThreeSecondsAndALoneCarriageReturnCostsIt) {
    TestDeviceClock clock; // the test sends before it reads: the line is quiet then
    com.SetClock(clock);
    com.SetDefaultTimeout(3000); // the port's own default
    ASSERT_TRUE(com.OpenPort(true));
    char c = 0;
    std::uint32_t start = clock.now;
    EXPECT_FALSE(com.ReadBytes(&c, 1, -1));
    EXPECT_EQ(static_cast<std::uint32_t>(clock.now - start), 3001u); // strictly more than 3000

    pty.send("OK\r");
    std::string line;
    start = clock.now;
    // The line counts as read although its line feed never came.
    EXPECT_TRUE(com.ReadLine(line, 260, 200));
    EXPECT_EQ(line, "OK");
    // The missing line feed was waited for with the default, not the line's 200 ms.
    EXPECT_GE(static_cast<std::uint32_t>(clock.now - start), 3001u);
}

TEST_F(SerialPort, EverySendDiscardsUnreadInput) {
    ASSERT_TRUE(com.OpenPort(true));
    pty.send("STALE REPLY\r\n");
    // The 13 bytes of the stale reply must have arrived before the send. Otherwise they could come
    // in after the discard and be read as the answer.
    pty.waitQueued(13);
    ASSERT_TRUE(com.SendBytes("W", 1));
    EXPECT_EQ(pty.received(1), "W");
    pty.send("FRESH\r\n");
    std::string line;
    EXPECT_TRUE(com.ReadLine(line, 260, -1));
    EXPECT_EQ(line, "FRESH");
}

TEST_F(SerialPort, LongSendsArriveWholeAndInOrder) {
    std::string data;
    for (int i = 0; i < 1000; ++i)
        data.push_back(static_cast<char>('a' + i % 26));
    // The far end is read only after the send has returned, so all 1000 bytes must fit into the
    // terminal's queue.
    ASSERT_TRUE(com.SendBytes(data.data(), data.size()));
    EXPECT_EQ(pty.received(data.size()), data);
    EXPECT_TRUE(com.SendBytes("", 0));
}

TEST_F(SerialPort, TraceShowsDirectionsAndIsTruncatedOnlyByANewOpen) {
    fs::create_directory(traceFolder);
    // Only the owner may have access, or the port does not trace into the folder.
    fs::permissions(traceFolder, fs::perms::owner_all);
    ASSERT_TRUE(com.SendBytes("B\r", 2));
    pty.send("OK\r\n");
    char reply[4];
    ASSERT_TRUE(com.ReadBytes(reply, 4, -1));
    ASSERT_TRUE(com.SendBytes("W", 1));
    ASSERT_TRUE(com.SendBytes("d", 1));
    EXPECT_TRUE(com.OpenPort(true)); // already open: nothing reopened or truncated
    // Closed before the file is read, as a stream may still hold buffered text.
    com.ClosePort();
    // The marker "+++" is written when the direction changes, not for each call: the sends of "W"
    // and "d" follow each other and share one.
    EXPECT_EQ(readWholeFile(traceFolder + "/serial.txt").value_or("?"),
              "+++\nSEND:B\r+++\nOK\r\n+++\nSEND:WSEND:d");
    // Each open starts the trace afresh.
    ASSERT_TRUE(com.SendBytes("X", 1));
    com.ClosePort();
    EXPECT_EQ(readWholeFile(traceFolder + "/serial.txt").value_or("?"), "+++\nSEND:X");
}

TEST_F(SerialPort, NoTraceWithoutAPrivateFolder) {
    // Without the folder the send works all the same; the trace is optional and its folder is not
    // created by the port.
    ASSERT_TRUE(com.SendBytes("B", 1));
    EXPECT_FALSE(com.IsTracing());
    com.ClosePort();
    EXPECT_FALSE(fs::exists(traceFolder));
    // A folder others may write into is not used.
    fs::create_directory(traceFolder);
    fs::permissions(traceFolder, fs::perms::all);
    // The port was closed above, so this send opens it again and the folder is judged anew.
    ASSERT_TRUE(com.SendBytes("B", 1));
    EXPECT_FALSE(com.IsTracing());
    com.ClosePort();
    EXPECT_FALSE(fs::exists(traceFolder + "/serial.txt"));
}

TEST_F(SerialPort, OpenErrorsNameThePathAndTheSystemError) {
    com.SetDevicePath((dir.path() / "missing-tty").string());
    EXPECT_FALSE(com.OpenPort(true));
    EXPECT_FALSE(com.OpenPort(false)); // silent when asked
    // Two failed opens, one message: the silent one added none.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].caption, "Warning");
    EXPECT_EQ(ui.messages[0].text, "Can't open com port for device " +
                                       (dir.path() / "missing-tty").string() + " error=2");

    ui.messages.clear();
    const std::string plain = dir.file("plain-file");
    // An ordinary file can be opened but has no terminal settings, so the failure comes one step
    // later than for a missing path.
    ASSERT_TRUE(writeFileAtomic(plain, "x"));
    com.SetDevicePath(plain);
    EXPECT_FALSE(com.OpenPort(true)); // not a terminal: the settings are refused
    com.SetDevicePath(pty.path());
    // The path is good now, so only the unsupported speed can make this open fail.
    com.SetBaudRate(12345);
    EXPECT_FALSE(com.OpenPort(true));
    EXPECT_FALSE(com.IsOpen());
    EXPECT_EQ(texts(ui), (std::vector<std::string>{"Warning: Can't initialize com settings",
                                                   "Warning: Can't initialize com port"}));
    com.SetBaudRate(115200);
    EXPECT_TRUE(com.OpenPort(true));
}

// A port the user may not open: the warning says why and which group to join.
TEST_F(SerialPort, RefusedPermissionNamesTheGroupToJoin) {
    const std::string locked = dir.file("locked-tty");
    ASSERT_TRUE(writeFileAtomic(locked, "x"));
    // A user id of -1 leaves the owner as it is. Changing the group takes root or membership of
    // group 20; without either the test stops here.
    ASSERT_EQ(::chown(locked.c_str(), static_cast<uid_t>(-1), 20), 0); // dialout's number
    // Number 20 may have another name on this system, so the expected name is looked up the same
    // way a user would see it.
    const std::string groupOfLocked = ::getgrgid(20) ? ::getgrgid(20)->gr_name : "dialout";
    const std::string base = "Can't open com port for device " + locked;
    struct Case {
        int err;
        std::string text;
    } cases[] = {
        {EACCES, base + " error=13\nPermission denied: you may not use this port. Join the group " +
                     groupOfLocked + " (sudo usermod -aG " + groupOfLocked +
                     " $USER), then log out and in again."},
        {EPERM, base + " error=1\nPermission denied: you may not use this port. Join the group " +
                    groupOfLocked + " (sudo usermod -aG " + groupOfLocked +
                    " $USER), then log out and in again."},
        {ENOENT, base + " error=2"},
        {EBUSY, base + " error=16\nThe port is in use by another program."},
    };
    // The text is built directly from an error number, with no open involved, so errors that are
    // hard to provoke can be checked too.
    for (const Case& c : cases)
        EXPECT_EQ(serialOpenErrorText(locked, c.err), c.text) << c.err;
    // A node owned by root's group, or none at all: the usual group is named.
    EXPECT_NE(serialOpenErrorText(dir.file("missing"), EACCES).find("Join the group dialout"),
              std::string::npos);
}

// The open itself: a node without read or write permission for the user.
TEST_F(SerialPort, OpenOfANodeWithoutPermissionWarnsWithTheGroup) {
    const std::string locked = dir.file("locked-tty");
    ASSERT_TRUE(writeFileAtomic(locked, "x"));
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // Root passes the permission check, and the open would then fail for another reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: permissions do not stop the open of " << locked;
    com.SetDevicePath(locked);
    EXPECT_FALSE(com.OpenPort(true));
    ASSERT_EQ(ui.messages.size(), 1u);
    // The wording is checked in the test above; here it matters that the real open reports EACCES
    // and that its text reaches the user.
    EXPECT_EQ(ui.messages[0].text, serialOpenErrorText(locked, EACCES));
}

TEST_F(SerialPort, PortNumberMapsToTheSerialDevice) {
    CSerialCom c;
    c.SetPortNumber(3);
    EXPECT_EQ(c.DevicePath(), "/dev/ttyS2");
    DeviceSettings s;
    s.comPort = 1;
    // The path wins over the number, which alone would give /dev/ttyS0.
    s.comDevice = "/dev/ttyUSB0";
    c.Apply(s);
    EXPECT_EQ(c.DevicePath(), "/dev/ttyUSB0");
}

TEST_F(SerialPort, ReadBytesOfNothingNeedsAnOpenablePort) {
    char c;
    // Even a read of no bytes opens the port first, which is why the same call fails below once
    // the path is missing.
    EXPECT_TRUE(com.ReadBytes(&c, 0, -1));
    com.ClosePort();
    com.SetDevicePath(dir.file("missing"));
    EXPECT_FALSE(com.ReadBytes(&c, 0, -1));
}

TEST_F(SerialPort, TimeOutKeepsWhatArrivedAndPumpsTheWindow) {
    ASSERT_TRUE(com.OpenPort(true));
    pty.send("AB");
    char buf[4] = {};
    EXPECT_FALSE(com.ReadBytes(buf, 4, 100));
    EXPECT_EQ(std::string(buf, 2), "AB");
    // The wait is cut into short steps with a pump in each, so the window stays alive during the
    // 100 ms.
    EXPECT_GT(ui.pumps, 3);
}

TEST_F(SerialPort, AHungUpLineEndsTheReadAsALostLinkNotATimeOut) {
    ASSERT_TRUE(com.OpenPort(true));
    char buf[4] = {};
    EXPECT_FALSE(com.ReadBytes(buf, 4, 50));
    EXPECT_FALSE(com.LinkLost()); // a quiet line is only late

    pty.send("AB");
    // The two bytes carry no CR, so the line can't be completed and the read has to notice the
    // hang-up.
    pty.hangUp();
    const auto start = Clock::now();
    std::string line;
    EXPECT_FALSE(com.ReadLine(line, 260, 5000));
    EXPECT_TRUE(com.LinkLost());
    EXPECT_LT(msSince(start), 2500); // at once, not after the time-out
}

TEST_F(SerialPort, AbortEndsAWaitingReadAtOnce) {
    ASSERT_TRUE(com.OpenPort(true));
    const auto start = Clock::now();
    // The zero time point means "not pressed yet" and lets the callback abort once only.
    Clock::time_point pressed{};
    ui.onPump = [&] {
        // The 50 ms make sure that the read is already waiting when the abort comes.
        if (pressed == Clock::time_point{} && msSince(start) >= 50) {
            pressed = Clock::now();
            com.SetAbort(true);
        }
    };
    std::string line;
    EXPECT_FALSE(com.ReadLine(line, 260, 5000));
    // Without this check a read that failed early, before the abort, would pass unnoticed.
    ASSERT_NE(pressed, Clock::time_point{});
    EXPECT_LT(msSince(pressed), 250); // at the next pass, far before the time-out
}

} // namespace
} // namespace lumo::test
