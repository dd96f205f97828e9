// The serial port on a fake backend: what a terminal cannot be made to do on demand (a driver
// that takes a few bytes at a time or none at all, a count or a read that fails, a port held
// by another program), with the waits on a test clock.

#include "tests/device/DeviceTestSupport.h"
#include "tests/support/TestDeviceClock.h"

#include "device/SerialBackend.h"

#include <cerrno>
#include <limits>

namespace lumo::test {
namespace {

// The far end of a fake port: what the device sent, what the driver took, and the faults.
struct FakeLine {
    std::string incoming; // received, not read yet
    std::string written;  // what the driver took
    // The size asked for in each Write call, so a test can see how a send was cut into pieces and
    // how often the driver was tried.
    std::vector<std::size_t> writeRequests;
    // The default takes a whole request at once. With 50, a request of 128 is taken as 50, 50 and
    // 28. At 0 the port also reports itself as not writable.
    std::size_t takenPerWrite = std::numeric_limits<std::size_t>::max(); // 0: never drains
    bool writeFails = false;
    bool countFails = false;
    bool readFails = false;
    int emptyReads = 0; // reads that find nothing although bytes were counted
    bool hungUp = false;
    int purges = 0;
    SerialOpenFailure openFailure = SerialOpenFailure::None;
    int openError = 0;
    std::vector<std::pair<std::string, int>> opens; // path and speed of each open
};

// The port holds the same FakeLine as the test, so a fault set while the port is open works from
// the next call on, and what was written can still be read after the port is closed.
class FakePort : public SerialPortHandle {
  public:
    explicit FakePort(std::shared_ptr<FakeLine> line) : line_(std::move(line)) {}
    void PurgeInput() override {
        line_->incoming.clear();
        ++line_->purges;
    }
    // A negative count stands for a failing driver and is kept apart from 0, which means an empty
    // queue.
    long QueuedInput() override {
        return line_->countFails ? -1 : static_cast<long>(line_->incoming.size());
    }
    // The faults come before the data: a failing read leaves the bytes queued, and an empty read
    // uses up one of emptyReads without touching them. Otherwise at most n bytes are handed out
    // and removed, so the next read goes on where this one stopped.
    long Read(char* buffer, std::size_t n) override {
        if (line_->readFails) return -1;
        if (line_->emptyReads > 0) {
            --line_->emptyReads;
            return 0;
        }
        const std::size_t k = std::min(n, line_->incoming.size());
        line_->incoming.copy(buffer, k);
        line_->incoming.erase(0, k);
        return static_cast<long>(k);
    }
    // The request is noted before the failure is tested, so a refused write is counted too. A
    // short count tells the caller to offer the rest again.
    long Write(const char* data, std::size_t n) override {
        line_->writeRequests.push_back(n);
        if (line_->writeFails) return -1;
        const std::size_t k = std::min(n, line_->takenPerWrite);
        line_->written.append(data, k);
        return static_cast<long>(k);
    }
    // Hanging up takes priority over queued bytes, so unread data does not hide the loss. The
    // time-out is ignored and the answer comes at once.
    Wait WaitReadable(int) override {
        if (line_->hungUp) return Wait::Lost;
        return line_->incoming.empty() ? Wait::Quiet : Wait::Ready;
    }
    bool WaitWritable(int) override { return line_->takenPerWrite > 0; }

  private:
    std::shared_ptr<FakeLine> line_;
};

class FakeSerialBackend : public SerialBackend {
  public:
    explicit FakeSerialBackend(std::shared_ptr<FakeLine> line) : line_(std::move(line)) {}
    SerialOpenResult Open(const std::string& path, int baud) override {
        // Failed attempts are recorded as well, because this comes before the result is chosen.
        line_->opens.emplace_back(path, baud);
        SerialOpenResult r;
        r.failure = line_->openFailure;
        r.systemError = line_->openError;
        if (r.failure == SerialOpenFailure::None) r.port = std::make_unique<FakePort>(line_);
        return r;
    }
    std::FILE* OpenTrace(const std::string&) override { return nullptr; }

  private:
    std::shared_ptr<FakeLine> line_;
};

class FakeSerial : public ::testing::Test {
  protected:
    // The members are built before this body runs, so the backend gets a finished line. com is
    // declared last and therefore destroyed first, while the clock and the channel still exist.
    FakeSerial() {
        com.SetBackend(std::make_unique<FakeSerialBackend>(line));
        com.SetClock(clock);
        com.SetChannel(ui);
    }
    // Unsigned subtraction gives the right distance even if the counter wraps past its largest
    // value in between.
    std::uint32_t elapsedSince(std::uint32_t start) const { return clock.now - start; }

    ScriptedUserInterface ui;
    std::shared_ptr<FakeLine> line = std::make_shared<FakeLine>();
    TestDeviceClock clock;
    CSerialCom com;
};

// Sending opens the port when needed: three sends lead to two opens, since the second send finds
// the port open. The three purges belong to the sends, one for each.
TEST_F(FakeSerial, TheBackendOpensThePortOfTheSettingsAtTheirSpeedOnce) {
    DeviceSettings s;
    s.comDevice = "/dev/ttyUSB3";
    s.baudRate = 9600;
    com.Apply(s);
    ASSERT_TRUE(com.SendBytes("B", 1));
    ASSERT_TRUE(com.SendBytes("W", 1));
    s.comDevice.clear();
    // With the path empty the number decides, counted from 1: port 2 is /dev/ttyS1.
    s.comPort = 2;
    com.Apply(s); // closes: the next use opens the new port
    ASSERT_TRUE(com.SendBytes("d", 1));
    EXPECT_EQ(line->opens, (std::vector<std::pair<std::string, int>>{{"/dev/ttyUSB3", 9600},
                                                                     {"/dev/ttyS1", 9600}}));
    EXPECT_EQ(line->written, "BWd");
    EXPECT_EQ(line->purges, 3);
}

TEST_F(FakeSerial, SendsGoInPiecesOf128BytesEachFinishedBeforeTheNext) {
    // 300 bytes make pieces of 128, 128 and 44. At 50 bytes a write, 128 leaves 78, then 28, and
    // only then does the next piece start. The final 44 fit in one write.
    line->takenPerWrite = 50;
    std::string data;
    for (int i = 0; i < 300; ++i)
        data.push_back(static_cast<char>('a' + i % 26));
    const std::uint32_t start = clock.now;
    ASSERT_TRUE(com.SendBytes(data.data(), data.size()));
    EXPECT_EQ(line->written, data);
    EXPECT_EQ(line->writeRequests, (std::vector<std::size_t>{128, 78, 28, 128, 78, 28, 44}));
    EXPECT_EQ(elapsedSince(start), 0u); // a driver that takes bytes costs no waiting
}

TEST_F(FakeSerial, ALineThatNeverDrainsFailsAfterThePiecesWireTimeAndTwoSeconds) {
    struct Case {
        int baud;
        std::size_t bytes;
        std::uint32_t limitMs; // 2000 plus ten bits a byte at the speed
    };
    // The wire time is rounded down to whole milliseconds: 100 bytes at 19200 are 1000 bits or 52
    // ms, 128 bytes at 1200 are 1066 ms, and one byte at 115200 is less than 1 ms and adds
    // nothing.
    const Case cases[] = {{19200, 100, 2052}, {1200, 128, 3066}, {115200, 1, 2000}};
    line->takenPerWrite = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        com.SetBaudRate(c.baud);
        const std::string data(c.bytes, 'x');
        const std::uint32_t start = clock.now;
        EXPECT_FALSE(com.SendBytes(data.data(), data.size()));
        // The limit must be passed, not just reached. The 50 ms above it leave room for the step
        // in which the wait looks at the clock.
        EXPECT_GT(elapsedSince(start), c.limitMs);
        EXPECT_LT(elapsedSince(start), c.limitMs + 50);
    }
    // A write the driver refuses fails at once, and no later piece is tried.
    line->takenPerWrite = 1000;
    line->writeFails = true;
    line->writeRequests.clear();
    const std::string data(300, 'x');
    const std::uint32_t start = clock.now;
    EXPECT_FALSE(com.SendBytes(data.data(), data.size()));
    EXPECT_EQ(elapsedSince(start), 0u);
    // 300 bytes would need three pieces, so a single request shows that the send stopped at the
    // first.
    EXPECT_EQ(line->writeRequests.size(), 1u);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FakeSerial, AFailingPortEndsTheReadAsALostLinkAQuietOneAtTheTimeOut) {
    struct Case {
        const char* name;
        std::function<void(FakeLine&)> fault;
        bool read, lost, timedOut;
    };
    const Case cases[] = {
        {"quiet after two bytes", [](FakeLine&) {}, false, false, true},
        {"hung up after two bytes", [](FakeLine& l) { l.hungUp = true; }, false, true, false},
        {"the count fails", [](FakeLine& l) { l.countFails = true; }, false, true, false},
        {"the read fails", [](FakeLine& l) { l.readFails = true; }, false, true, false},
        {"reads that find nothing are tried again",
         [](FakeLine& l) {
             // The fault runs after "AB" was queued, so all four bytes are there from the start
             // and only the three empty reads stand in the way. Taking an empty read for a lost
             // link would fail this case.
             l.emptyReads = 3;
             l.incoming += "CD";
         },
         true, false, false},
    };
    // The line is reset by assignment, not replaced by a new object, because the backend shares
    // this one. The last case follows three lost links, so it also shows that the lost state does
    // not outlive a fresh open and read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *line = FakeLine{};
        com.ClosePort();
        ASSERT_TRUE(com.OpenPort(true));
        line->incoming = "AB";
        c.fault(*line);
        char buf[4] = {};
        const std::uint32_t start = clock.now;
        EXPECT_EQ(com.ReadBytes(buf, 4, 1000), c.read);
        EXPECT_EQ(com.LinkLost(), c.lost);
        // Both directions are checked: a quiet line must use up its 1000 ms, and a failing one
        // must not.
        EXPECT_EQ(elapsedSince(start) > 1000, c.timedOut) << elapsedSince(start);
        if (c.read) {
            EXPECT_EQ(std::string(buf, 4), "ABCD");
        }
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FakeSerial, OpenFailuresOfTheBackendGiveTheirWarnings) {
    struct Case {
        SerialOpenFailure failure;
        int err;
        std::string warning;
    };
    const std::string base = "Can't open com port for device /dev/ttyS0 error=16";
    const Case cases[] = {
        {SerialOpenFailure::CannotOpen, EBUSY, base + "\nThe port is in use by another program."},
        {SerialOpenFailure::BadSpeed, 0, "Can't initialize com port"},
        {SerialOpenFailure::SettingsRefused, 0, "Can't initialize com settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        ui.messages.clear();
        line->openFailure = c.failure;
        line->openError = c.err;
        // No explicit open here: the send tries it, shows the warning and fails.
        EXPECT_FALSE(com.SendBytes("B", 1));
        EXPECT_FALSE(com.IsOpen());
        EXPECT_EQ(texts(ui), std::vector<std::string>{"Warning: " + c.warning});
        // OpenError keeps the first line only, without the hint after the line break. When there
        // is no break, find gives npos and substr returns the whole text.
        EXPECT_EQ(com.OpenError(), c.warning.substr(0, c.warning.find('\n')));
    }
    EXPECT_TRUE(line->written.empty());
    // A failed open is not final: the same object tries again at the next send, without new
    // settings.
    line->openFailure = SerialOpenFailure::None;
    EXPECT_TRUE(com.SendBytes("B", 1));
    EXPECT_EQ(line->written, "B");
}

} // namespace
} // namespace lumo::test
