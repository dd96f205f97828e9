#include "tests/device/DeviceTestSupport.h"

#include "device/HidReportDescriptor.h"
#include "tools/lumo-devsim/FakeHid.h"

namespace lumo::test {
namespace {

using sim::FakeHidBackend;
using sim::FakeHidDevice;
using Clock = std::chrono::steady_clock;

int msBetween(Clock::time_point a, Clock::time_point b) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count());
}

class UsbLink : public ::testing::Test {
  protected:
    UsbLink() : device(std::make_shared<FakeHidDevice>(kUsbVendorId, 0x8001)) {
        com.SetBackend(std::make_unique<FakeHidBackend>(std::vector{device}));
        com.SetDefaultTimeout(kShortTimeoutMs);
        com.SetChannel(ui);
    }
    ScriptedUserInterface ui;
    std::shared_ptr<FakeHidDevice> device;
    CUsbCom com;
};

TEST(UsbDiscovery, AcceptsOurVendorAndProductRangeOnlyAndTakesTheFirstMatch) {
    struct Case {
        std::uint16_t vendor, product;
        bool accepted;
    };
    const Case cases[] = {{0x1666, 0x8001, true},
                          {0x1666, 0x800F, true},
                          {0x1666, 0x8000, false},
                          {0x1666, 0x8010, false},
                          {0x1667, 0x8001, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        CUsbCom com(std::make_unique<FakeHidBackend>(
            std::vector{std::make_shared<FakeHidDevice>(c.vendor, c.product)}));
        EXPECT_EQ(com.OpenPort(true), c.accepted);
    }
    auto other = std::make_shared<FakeHidDevice>(0x1234, 0x8001);
    auto unopenable = std::make_shared<FakeHidDevice>(kUsbVendorId, 0x8002);
    unopenable->SetUnopenable(true);
    auto first = std::make_shared<FakeHidDevice>(kUsbVendorId, 0x8003);
    auto second = std::make_shared<FakeHidDevice>(kUsbVendorId, 0x8004);
    CUsbCom com(std::make_unique<FakeHidBackend>(std::vector{other, unopenable, first, second}));
    ASSERT_TRUE(com.SendBytes("W", 1));
    EXPECT_EQ(first->WrittenText(), "W");
    EXPECT_EQ(second->OpenCount(), 0);
}

TEST(UsbDiscovery, RefusesReportsLargerThanItsBuffers) {
    auto big =
        std::make_shared<FakeHidDevice>(kUsbVendorId, 0x8001, nullptr, HidReportLengths{65, 257});
    CUsbCom com(std::make_unique<FakeHidBackend>(std::vector{big}));
    EXPECT_FALSE(com.OpenPort(true));
}

TEST_F(UsbLink, SixtyBytesGoInOneReportSixtyOneInTwoWithAPause) {
    const std::string sixty(60, 'a');
    ASSERT_TRUE(com.SendBytes(sixty.data(), 60));
    auto writes = device->Writes();
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_EQ(writes[0].report.size(), 65u); // padded to the output report length
    EXPECT_EQ(writes[0].report[0], 0);
    EXPECT_EQ(writes[0].report[64], 0);
    EXPECT_EQ(device->WrittenText(), sixty);

    const auto before = Clock::now();
    const std::string sixtyOne = std::string(60, 'b') + "c";
    ASSERT_TRUE(com.SendBytes(sixtyOne.data(), 61));
    const auto after = Clock::now();
    writes = device->Writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_GE(msBetween(writes[1].at, writes[2].at), 100);
    EXPECT_LT(msBetween(writes[2].at, after), 100); // a pause after the last report would be 100 ms
    EXPECT_EQ(writes[2].report[1], 'c');
    EXPECT_EQ(writes[2].report[2], 0);
    EXPECT_GE(msBetween(before, after), 100);
}

TEST_F(UsbLink, AFailedWriteSendsEverythingAgainAndThreeFailuresClose) {
    const std::string data(70, 'x');
    device->FailWrites(1);
    ASSERT_TRUE(com.SendBytes(data.data(), data.size()));
    EXPECT_EQ(device->Writes().size(), 3u); // the failed first report, then both again
    EXPECT_TRUE(com.IsOpen());

    device->FailWrites(3);
    EXPECT_FALSE(com.SendBytes("W", 1));
    EXPECT_EQ(device->Writes().size(), 6u);
    EXPECT_FALSE(com.IsOpen());
    EXPECT_EQ(device->OpenCount(), 1);
    EXPECT_TRUE(com.OpenPort(true)); // discovery runs again
    EXPECT_EQ(device->OpenCount(), 2);
}

TEST_F(UsbLink, LineRules) {
    ASSERT_TRUE(com.OpenPort(true));
    std::string line;
    // CR and LF in the same report: the line feed is taken from the buffer.
    device->QueueInput("OK\r\n");
    EXPECT_TRUE(com.ReadLine(line, 260, -1));
    EXPECT_EQ(line, "OK");
    EXPECT_EQ(device->ReadCalls(), 1);

    // A lone CR: the line comes after the wait for the missing byte has run out.
    device->QueueInput("OK\r");
    const auto start = Clock::now();
    EXPECT_TRUE(com.ReadLine(line, 260, 200));
    EXPECT_EQ(line, "OK");
    EXPECT_GE(msBetween(start, Clock::now()), 200);

    // The payload is counted: "A", 0, "B" gives two bytes, "A" and a 0 stored as a space.
    device->QueueInput(std::string("A\0B", 3));
    device->QueueInput("C\r\n");
    EXPECT_TRUE(com.ReadLine(line, 260, -1));
    EXPECT_EQ(line, "A C");

    device->QueueInput("TOO LONG\r\n");
    EXPECT_FALSE(com.ReadLine(line, 4, -1));
    EXPECT_EQ(line, "TOO");
}

TEST_F(UsbLink, LeftoverBytesAreHandedOutWithoutAnotherRead) {
    ASSERT_TRUE(com.OpenPort(true));
    device->QueueInput("AB");
    char c = 0;
    ASSERT_TRUE(com.ReadBytes(&c, 1, -1));
    EXPECT_EQ(c, 'A');
    const int reads = device->ReadCalls();
    ASSERT_TRUE(com.ReadBytes(&c, 1, -1));
    EXPECT_EQ(c, 'B');
    EXPECT_EQ(device->ReadCalls(), reads);
}

TEST_F(UsbLink, EmptyReportsTimeOutsAndClosedLinksFail) {
    char c = 0;
    EXPECT_TRUE(com.ReadBytes(&c, 0, -1));  // nothing wanted: true even while closed
    EXPECT_FALSE(com.ReadBytes(&c, 1, -1)); // a read never opens
    ASSERT_TRUE(com.OpenPort(true));
    device->QueueInput("");
    EXPECT_FALSE(com.ReadBytes(&c, 1, -1));  // a report without payload
    EXPECT_FALSE(com.ReadBytes(&c, 1, 100)); // nothing comes
    EXPECT_GT(ui.pumps, 0);
}

TEST_F(UsbLink, AbortEndsAWaitingReadWithinAStep) {
    ASSERT_TRUE(com.OpenPort(true));
    const auto start = Clock::now();
    Clock::time_point pressed{};
    ui.onPump = [&] {
        if (pressed == Clock::time_point{} && msBetween(start, Clock::now()) >= 150) {
            pressed = Clock::now();
            com.SetAbort(true);
        }
    };
    char c;
    EXPECT_FALSE(com.ReadBytes(&c, 1, 5000));
    ASSERT_NE(pressed, Clock::time_point{});
    EXPECT_LT(msBetween(pressed, Clock::now()), 250);
}

TEST_F(UsbLink, ASendDiscardsUnreadReportsUnlessAReadIsWaiting) {
    ASSERT_TRUE(com.OpenPort(true));
    device->QueueInput("OLD\r\nTAIL");
    device->QueueInput("MORE\r\n");
    char c = 0;
    ASSERT_TRUE(com.ReadBytes(&c, 1, -1)); // part of a report read, the rest left over
    ASSERT_TRUE(com.SendBytes("W", 1));
    device->QueueInput("NEW\r\n");
    std::string line;
    EXPECT_TRUE(com.ReadLine(line, 260, -1));
    EXPECT_EQ(line, "NEW");

    // A button that sends while a line read waits (Run Test's Ok) keeps the reply coming in.
    bool sent = false;
    ui.onPump = [&] {
        if (sent) return;
        sent = true;
        device->QueueInput("OK\r\n");
        com.SendBytes("\r", 1);
    };
    EXPECT_TRUE(com.ReadLine(line, 260, -1));
    EXPECT_EQ(line, "OK");
}

TEST(HidReportDescriptor, LengthsCountTheReportIdByte) {
    // A vendor page with a 64-byte input and a 64-byte output report, no report IDs.
    const std::vector<std::uint8_t> plain = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75,
                                             0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x95,
                                             0x3C, 0x09, 0x01, 0x91, 0x02, 0xC0};
    auto r = parseReportDescriptor(plain);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->lengths.input, 65u);
    EXPECT_EQ(r->lengths.output, 61u);
    EXPECT_FALSE(r->numberedReports);
    // Numbered reports: the longest of each kind counts.
    const std::vector<std::uint8_t> numbered = {0x85, 0x01, 0x75, 0x08, 0x95, 0x10, 0x81, 0x02,
                                                0x85, 0x02, 0x95, 0x20, 0x81, 0x02, 0x91, 0x02};
    r = parseReportDescriptor(numbered);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->lengths.input, 33u);
    EXPECT_EQ(r->lengths.output, 33u);
    EXPECT_TRUE(r->numberedReports);
    EXPECT_FALSE(parseReportDescriptor(std::vector<std::uint8_t>{0x75, 0x08, 0x95})); // cut short
    EXPECT_FALSE(parseReportDescriptor(std::vector<std::uint8_t>{0xB4})); // pop without push
}

} // namespace
} // namespace lumo::test
