// The port and the checks a device failure adds to its message, and where the protocol adds
// them: only to failures where the device does not answer or its port cannot be opened, never
// to an abort the user asked for; the device is reported gone meanwhile.
#include "tests/device/DeviceTestSupport.h"

#include "core/CFormat.h"
#include "device/PortAdvice.h"
#include "tools/lumo-devsim/FakeHid.h"
#include "tools/lumo-devsim/SimRecord.h"

#include <cerrno>
#include <fstream>

namespace lumo::test {
namespace {

using Strings = std::vector<std::string>;
using State = PortCheck::State;

// An empty device leaves the port number to decide, counted from 1: serialOn("", 3) is advised as
// /dev/ttyS2.
DeviceSettings serialOn(const std::string& device, int port = 1) {
    DeviceSettings s;
    s.usbEnable = false;
    s.comDevice = device;
    s.comPort = port;
    return s;
}

// Whole texts are compared, so the order of the checks counts as well as their wording. What is
// known of the port decides both.
TEST(PortAdvice, LinesForEachLinkAndWhatIsKnownOfThePort) {
    struct Case {
        const char* name;
        DeviceSettings settings;
        PortCheck check;
        const char* text;
    };
    // An unknown state lists every check, the cable first. A missing port moves the port setting
    // to the top and drops the permission line. A refused or busy port names that cause first and
    // leaves out cable and power, since the port itself is there.
    const Case cases[] = {
        {"usb",
         DeviceSettings{},
         {},
         "Port: USB\nCheck:\n"
         "- the USB cable between the device and this computer\n"
         "- that the device is switched on\n"
         "- the port chosen in Application Setup (USB is on: a serial link needs it off)\n"
         "- permission to open the device's USB port (the udev rule 70-lumo.rules installed "
         "with LUMO)"},
        {"serial path",
         serialOn("/dev/ttyUSB0"),
         {State::Unknown, "dialout"},
         "Port: /dev/ttyUSB0\nCheck:\n"
         "- the cable between the device and this computer\n"
         "- that the device is switched on\n"
         "- the port chosen in Application Setup\n"
         "- permission to open /dev/ttyUSB0 (members of the group dialout may open it)"},
        {"port number",
         serialOn("", 3),
         {State::Unknown, "uucp"},
         "Port: /dev/ttyS2\nCheck:\n"
         "- the cable between the device and this computer\n"
         "- that the device is switched on\n"
         "- the port chosen in Application Setup\n"
         "- permission to open /dev/ttyS2 (members of the group uucp may open it)"},
        {"missing",
         serialOn("/dev/ttyUSB1"),
         {State::Missing, "dialout"},
         "Port: /dev/ttyUSB1\nCheck:\n"
         "- the port chosen in Application Setup: /dev/ttyUSB1 does not exist\n"
         "- the cable between the device and this computer (a USB serial adapter's port "
         "appears when it is plugged in)\n"
         "- that the device is switched on"},
        {"permission refused",
         serialOn("/dev/ttyUSB0"),
         {State::Refused, "uucp"},
         "Port: /dev/ttyUSB0\nCheck:\n"
         "- permission to open /dev/ttyUSB0: you may not open it. Join the group uucp (sudo "
         "usermod -aG uucp $USER), then log out and in again\n"
         "- the port chosen in Application Setup"},
        {"busy",
         serialOn("/dev/ttyUSB0"),
         {State::Busy, "dialout"},
         "Port: /dev/ttyUSB0\nCheck:\n"
         "- that no other program has /dev/ttyUSB0 open (another LUMO window, lumo-cli, a "
         "terminal program): close it and try again\n"
         "- the port chosen in Application Setup"},
        // lumo-cli names its own options where the window names Application Setup.
        {"usb from the command line",
         [] {
             // Only portChoice differs from the defaults, so the settings are made in place by a
             // function called at once.
             DeviceSettings s;
             s.portChoice = PortChoice::CommandLine;
             return s;
         }(),
         {},
         "Port: USB\nCheck:\n"
         "- the USB cable between the device and this computer\n"
         "- that the device is switched on\n"
         "- the link: USB is the default; a serial link needs --serial PATH\n"
         "- permission to open the device's USB port (the udev rule 70-lumo.rules installed "
         "with LUMO)"},
        {"serial path from the command line",
         [] {
             DeviceSettings s = serialOn("/dev/ttyUSB0");
             s.portChoice = PortChoice::CommandLine;
             return s;
         }(),
         {State::Refused, "dialout"},
         "Port: /dev/ttyUSB0\nCheck:\n"
         "- permission to open /dev/ttyUSB0: you may not open it. Join the group dialout (sudo "
         "usermod -aG dialout $USER), then log out and in again\n"
         "- the port given with --serial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(portAdviceLines(c.settings, c.check), c.text);
    }
}

// Two sources are covered: the error number of an open that failed, and a look at the path without
// such an error.
TEST(PortAdvice, WhatAFailedOpenAndTheFileSystemSayOfThePort) {
    const struct {
        int err;
        State state;
    } errors[] = {{ENOENT, State::Missing}, {ENOTDIR, State::Missing}, {EACCES, State::Refused},
                  {EPERM, State::Refused},  {EBUSY, State::Busy},      {EIO, State::Unknown}};
    // Only the state is compared, so the result does not depend on whether this computer has the
    // port. An error that names no cause of its own, such as EIO, stays Unknown.
    for (const auto& e : errors)
        EXPECT_EQ(checkFromOpenError("/dev/ttyUSB9", e.err).state, e.state) << e.err;

    TempDir dir;
    EXPECT_EQ(checkSerialPort(dir.file("absent")).state, State::Missing);
    // A path that does not exist has no owner group to read, yet the advice needs a name, so the
    // usual one is given.
    EXPECT_EQ(checkSerialPort(dir.file("absent")).group, "dialout");
    const std::string present = dir.file("port");
    // An ordinary empty file is enough here, because the check asks whether the path exists and
    // may be opened. When both hold, the file system knows no cause and the state is Unknown.
    std::ofstream(present) << "";
    EXPECT_EQ(checkSerialPort(present).state, State::Unknown);
    // A root-owned port names the usual group rather than root's.
    EXPECT_EQ(serialPortGroup("/dev/null"), "dialout");
}

// The simulator over the serial port with the advice on, as the application has it.
class AdvisedSerial : public SerialSimFixture {
  protected:
    // The advice has two switches: the one in zed covers messages of the protocol, the one in
    // serial the port's own message when it cannot be opened.
    AdvisedSerial() {
        zed.portAdvice = true;
        serial.SetPortAdvice(true);
        settings.comDevice = server.Path(); // the advice names the settings' port
    }
    // The expected text is built with the same functions as the real one, so these tests prove
    // where the advice is added and the blank line before it. Its wording is covered by the case
    // table above.
    std::string advised(const std::string& message) {
        return message + "\n\n" + portAdviceLines(settings, checkSerialPort(server.Path()));
    }
    static constexpr DeviceStatus kConnected{true, 2};
    // The second value is the same as in kConnected: a lost device changes only the first one, and
    // the model last seen stays in the status.
    static constexpr DeviceStatus kGone{false, 2};
};

TEST_F(AdvisedSerial, SilenceAddsThePortAndDropsTheConnectedDevice) {
    std::string line;
    ASSERT_TRUE(zed.GetVersion(line));
    EXPECT_EQ(zed.status(), kConnected);

    // With onlyFor left at its default the fault holds for every exchange, so the attention itself
    // gets no answer.
    sim::Faults silent;
    silent.silent = true;
    server.SetFaults(silent);
    EXPECT_FALSE(zed.Attention(true));
    // An ASSERT, because the next lines read the first message and must not run on an empty list.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].caption, "LUMO");
    EXPECT_EQ(ui.messages[0].text, advised("Device not available"));
    EXPECT_NE(ui.messages[0].text.find("Port: " + server.Path() + "\n"), std::string::npos);
    EXPECT_EQ(zed.status(), kGone);

    // It answers again: it is reported again.
    server.SetFaults({});
    ASSERT_TRUE(zed.GetVersion(line));
    EXPECT_EQ(zed.status(), kConnected);

    // Silence in the middle of an exchange: the operation's own message gets the advice.
    ui.messages.clear();
    // Limited to this one command, the fault lets the attention before it succeed, so the silence
    // meets LoadTest in its own exchange and the message is that of the operation.
    silent.onlyFor = 'L';
    server.SetFaults(silent);
    EXPECT_FALSE(zed.LoadTest(1));
    EXPECT_EQ(texts(ui), Strings{"LUMO: " + advised("Can't read data from device (loadtest)")});
    EXPECT_EQ(zed.status(), kGone);

    // A quiet attention (the record editor's) shows nothing but still drops the device.
    server.SetFaults({});
    ASSERT_TRUE(zed.GetVersion(line));
    ui.messages.clear();
    // Takes the limit to one command off again. With 'L' left in place the attention below would
    // be answered and the test would prove nothing.
    silent.onlyFor = 0;
    server.SetFaults(silent);
    EXPECT_FALSE(zed.Attention(false));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(zed.status(), kGone);
}

// A transfer that the user stops fails like a silent one, but the device did answer, so the
// message carries no advice and the status stays connected.
TEST_F(AdvisedSerial, AnAbortIsNoSilence) {
    engine.AddRecord(1, sim::makeRecord(1, 4));
    sim::Faults slow;
    slow.onlyFor = 'R';
    // Slow enough for the abort to fall inside the transfer: in 300 ms at most about 6000 bytes
    // arrive at this speed.
    slow.bytesPerSecond = 20000;
    server.SetFaults(slow);
    const auto start = std::chrono::steady_clock::now();
    // Runs while the operation waits for data, so the abort comes in the middle of FetchRecordText
    // without a second thread. After the 300 ms each further call just sets the same flag again.
    ui.onPump = [&] {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300))
            zed.SetAbort(true);
    };
    std::string text;
    EXPECT_FALSE(zed.FetchRecordText(1, text));
    // One message without a port or checks: the comparison is exact, so added advice would fail
    // it.
    EXPECT_EQ(texts(ui), Strings{"LUMO: Error reading data from device"});
    EXPECT_EQ(zed.status(), kConnected); // the record's model query had reported it
    zed.SetAbort(false);
}

TEST_F(AdvisedSerial, APortThatCannotBeOpenedSaysWhy) {
    // Closing makes the next operation open the port again, now with the path set below.
    serial.ClosePort();
    const std::string gone = dir.file("gone");
    serial.SetDevicePath(gone);
    // The serial port opens its own path while the advice names the one in the settings, so both
    // have to be changed together.
    settings.comDevice = gone;
    EXPECT_FALSE(zed.ReadDirectory(false));
    ASSERT_EQ(ui.messages.size(), 1u); // only the port's own message
    EXPECT_EQ(ui.messages[0].caption, "Warning");
    // The error number comes from the failed open, and ENOENT is also what selects the advice for
    // a missing port, with the port setting as its first check.
    EXPECT_EQ(ui.messages[0].text,
              cformat("Can't open com port for device %s error=%d", gone.c_str(), ENOENT) +
                  "\n\nPort: " + gone + "\nCheck:\n- the port chosen in Application Setup: " +
                  gone + " does not exist\n" +
                  "- the cable between the device and this computer (a USB serial adapter's "
                  "port appears when it is plugged in)\n- that the device is switched on");
}

// The fake HID device with the advice on.
class AdvisedUsb : public ::testing::Test {
  protected:
    // The members are built in the order of their declaration, not of this list. That is why zed
    // stands last: it is given serial, usb and settings, which must exist before it.
    AdvisedUsb() : engine(sim::simulatedModel("M400X"), /*usb=*/true), zed(serial, usb, settings) {
        // The device is made here but not yet plugged in. A test adds it to the backend when it
        // wants it found, so until then USB has no device at all.
        device = std::make_shared<sim::FakeHidDevice>(kUsbVendorId, 0x8005, &engine);
        backend = new sim::FakeHidBackend();
        // usb owns the backend from here on. The plain pointer is kept only so that a test can add
        // devices, and must not be deleted or used after usb is gone.
        usb.SetBackend(std::unique_ptr<HidBackend>(backend));
        usb.SetDefaultTimeout(kShortTimeoutMs);
        usb.SetReportPause(1);
        shortenProtocol(zed);
        zed.SetChannel(ui);
        zed.portAdvice = true;
    }
    std::string advised(const std::string& message) {
        // An empty check is enough, because the USB advice does not depend on the state of a
        // serial port.
        return message + "\n\n" + portAdviceLines(settings, {});
    }
    ScriptedUserInterface ui;
    sim::DeviceEngine engine;
    std::shared_ptr<sim::FakeHidDevice> device;
    sim::FakeHidBackend* backend;
    DeviceSettings settings; // USB on by default
    CSerialCom serial;
    CUsbCom usb;
    ZedDevice zed;
};

TEST_F(AdvisedUsb, TheFirstBoxOfAFailureCarriesTheAdviceOnce) {
    // No device at all, and a plan retrieval (which makes no attention exchange) says so too.
    EXPECT_FALSE(zed.Attention(true));
    EXPECT_FALSE(zed.RetrievePlan(3, "never.plan"));
    // Two operations failed, so the advice appears twice. Once is meant for each failure, not for
    // the life of the connection.
    EXPECT_EQ(texts(ui), (Strings{"LUMO: " + advised("Device not available"),
                                  "LUMO: " + advised("Device not available")}));

    // The command does not go out: its own message follows, without the advice again.
    ui.messages.clear();
    backend->Add(device);
    // The first write goes through and the three after it fail, so the device is found and the
    // failure comes later, when data has to be sent.
    device->FailWrites(3, /*afterOk=*/1);
    std::string line;
    EXPECT_FALSE(zed.GetVersion(line));
    // One failure gives two boxes here, first that of the link and then that of the operation.
    // Only the first has the advice, so the user does not read the same checks twice.
    EXPECT_EQ(texts(ui), (Strings{"LUMO: " + advised("Can't send data to device"),
                                  "LUMO: Can't send data to device (getversion)"}));
}

} // namespace
} // namespace lumo::test
