#include "device/ZedDevice.h"

#include "core/AtomicFile.h"
#include "core/CFormat.h"
#include "core/TextEncoding.h"
#include "core/UserInterface.h"
#include "device/CTimer.h"
#include "device/DeviceSettings.h"
#include "device/HexText.h"
#include "device/PortAdvice.h"
#include "device/Transport.h"
#include "records/luTest.h"
#include "records/luTestPlan.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace lumo {
namespace {

// Message texts are formatted into 1024 bytes.
void showText(UserInterface& channel, const std::string& text) {
    channel.ShowMessage(text.substr(0, 1023));
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isDone(const std::string& line) {
    return lower(line) == "done";
}

constexpr std::size_t kLineCapacity = 260;
constexpr std::size_t kVersionCapacity = 50;
constexpr std::size_t kRecordLineCapacity = 519;
// A record's text with 20 tests is about 45 KB, a plan's hex under 2 KB and a directory of 100
// entries about 30 KB; a device that sends more than this in one reply is not sending what was
// asked for and is not read any further.
constexpr std::size_t kReplyLimit = 64 * 1024;

// The system's reason for the last failed file operation, for the end of a message.
std::string systemReason() {
    return errno != 0 ? ": " + systemErrorText(errno) : std::string();
}

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// A record's text: 16384 hex digits in lines of 64 with CR LF, then per test a "GRAPH" line
// with its 21 graph lines and a burden section of about 14 lines, then "DONE".
constexpr std::size_t kBlockTextBytes = 16384 + 256 * 2;
constexpr std::size_t kTestTextBytes = 16 + 21 * 36 + 14 * 42;
constexpr std::size_t kDoneBytes = 6;

} // namespace

std::size_t expectedRecordTextSize(int tests) {
    const auto n = static_cast<std::size_t>(std::clamp(tests, 1, kMaxTests));
    return kBlockTextBytes + n * kTestTextBytes + kDoneBytes;
}

ZedDevice::ZedDevice(Transport& serial, Transport& usb, const DeviceSettings& settings)
    : serial_(serial), usb_(usb), settings_(settings), channel_(&consoleUserInterface()) {}

void ZedDevice::SetChannel(UserInterface& channel) {
    channel_ = &channel;
    serial_.SetChannel(channel);
    usb_.SetChannel(channel);
}

Transport& ZedDevice::Active() {
    return settings_.usbEnable ? usb_ : serial_;
}

bool ZedDevice::Attention(bool showErrors) {
    Transport& t = Active();
    if (t.IsUsb()) {
        char reply[5];
        if (!t.OpenPort(showErrors) || !t.SendBytes("B", 1) ||
            !t.ReadBytes(reply, sizeof reply, timeouts.attentionMs)) {
            noAnswer("Device not available", showErrors);
            return false;
        }
        return true;
    }
    if (!t.OpenPort(showErrors)) { // the port showed its own message
        dropDevice();
        lastError = t.OpenError();
        return false;
    }
    if (!t.SendBytes("B\r", 2)) {
        noAnswer("Can't send data to device", showErrors);
        return false;
    }
    char reply[4];
    if (!t.ReadBytes(reply, sizeof reply, timeouts.attentionMs)) {
        noAnswer("Device not available", showErrors);
        return false;
    }
    return true; // the reply's content is not examined
}

bool ZedDevice::ReturnToPanel() {
    return Active().SendBytes("X", 1);
}

bool ZedDevice::SendCommand(std::string_view bytes) {
    Transport& t = Active();
    // A serial port closed after a failure opens again here; when it cannot, its warning has
    // said why and the send's own message would only repeat it.
    if (!t.IsUsb() && !t.OpenPort(true)) {
        dropDevice();
        lastError = t.OpenError();
        return false;
    }
    if (t.SendBytes(bytes.data(), bytes.size())) return true;
    // An aborted USB exchange fails its writes too; the user asked for that.
    if (!(t.IsUsb() && t.AbortRequested())) noAnswer("Can't send data to device");
    return false;
}

bool ZedDevice::ReadReplyLine(std::string& line, std::size_t capacity, int timeoutMs) {
    Transport& t = Active();
    t.SetAbort(false);
    return t.ReadLine(line, capacity, timeoutMs);
}

bool ZedDevice::LinkLost() {
    return Active().LinkLost();
}

void ZedDevice::SetAbort(bool on) {
    Active().SetAbort(on);
}

void ZedDevice::show(const std::string& text) {
    lastError = text;
    showText(*channel_, text);
}

void ZedDevice::closeLostLink() {
    dropDevice();
    // A port that is gone (a device switched off and on, an adapter pulled and put back) or a
    // device that stopped answering is closed, so the next operation opens it afresh with the
    // stored settings instead of failing on the dead handle until the settings change.
    Active().ClosePort();
}

void ZedDevice::answered() {
    status_ = {true, modelType};
    if (statusChanged) statusChanged(status_);
}

void ZedDevice::dropDevice() {
    // A device that no longer answers is not connected; the next version query that gets an
    // answer names it again.
    if (!status_.answered) return;
    status_.answered = false;
    if (statusChanged) statusChanged(status_);
}

void ZedDevice::noAnswer(const std::string& text, bool showMessage) {
    closeLostLink();
    lastError = text;
    if (showMessage) showText(*channel_, portAdvice ? withPortAdvice(text, settings_) : text);
}

void ZedDevice::readFailed(const std::string& text) {
    if (Active().AbortRequested())
        show(text);
    else
        noAnswer(text);
}

bool ZedDevice::GetVersion(std::string& line, bool sayNoReply) {
    line.clear();
    if (!Attention(true)) return false;
    if (!SendCommand("W")) {
        show("Can't send data to device (getversion)");
        return false;
    }
    if (!ReadReplyLine(line, kVersionCapacity, -1)) {
        static const std::string noReply = "Can't read data from device (getversion)";
        if (sayNoReply)
            readFailed(noReply);
        else if (Active().AbortRequested())
            lastError = noReply;
        else
            noAnswer(noReply, false);
        return false;
    }
    model_ = &modelOfVersionLine(line);
    modelType = model_->type;
    answered();
    return true;
}

bool ZedDevice::refreshModel() {
    std::string scratch;
    return GetVersion(scratch);
}

bool ZedDevice::IsModelQ5() {
    refreshModel();
    return modelType == kModelM400Q5;
}

bool ZedDevice::IsModelM400X() {
    refreshModel();
    return modelType == kModelM400X;
}

int ZedDevice::GetModelType() {
    refreshModel();
    return modelType;
}

std::string ZedDevice::ModelName(int type) {
    return std::string(modelOfTypeOrFirst(type).name);
}

bool ZedDevice::LoadTest(int number) {
    if (!Attention(true)) return false;
    // Numbers 0 to 999 fit the four bytes sent.
    const std::string cmd = cformat("L%03d", number).substr(0, 4);
    if (!SendCommand(cmd)) {
        show("Can't send data to device (loadtest)");
        return false;
    }
    std::string line;
    if (!ReadReplyLine(line, kLineCapacity, -1)) {
        readFailed("Can't read data from device (loadtest)");
        return false;
    }
    const std::string l = lower(line);
    if (l.find("not") != std::string::npos) {
        show(cformat("Can't load test %d, %s", number, l.c_str()));
        return false;
    }
    return true;
}

bool ZedDevice::ReadDirectory(bool plans) {
    if (!Attention(true)) return false;
    if (!SendCommand(plans ? "p" : "d")) {
        show("Can't send data to device (getdirectory)");
        return false;
    }
    // A reply that never ends leaves the directory read before.
    const int previousCount = directoryCount;
    const auto previous = directory;
    directoryCount = 0;
    directory.fill(DirectoryEntry{});
    std::size_t current = 0, received = 0;
    std::string line;
    for (;;) {
        if (!ReadReplyLine(line, kLineCapacity, -1)) {
            readFailed("Can't read data from device (getdirectory)");
            return false;
        }
        received += line.size() + 2;
        if (received > kReplyLimit) {
            directoryCount = previousCount;
            directory = previous;
            show("The device sent more than a directory");
            return false;
        }
        if (line.empty()) continue;
        if (isDone(line)) return true;
        if (line[0] == '#') {
            if (directoryCount == kDirectoryMax) {
                show(cformat("Directory limit of %d exceeded", kDirectoryMax));
                return true;
            }
            if (directoryCount > 0) ++current;
            ++directoryCount;
            directory[current].number = parseLeadingInt(std::string_view(line).substr(1));
            continue;
        }
        applyDirectoryLine(directory[current], line);
    }
}

bool ZedDevice::UploadPlan(const luTestPlan& plan, std::string_view command) {
    if (!Attention(true)) return false;
    std::string version;
    GetVersion(version);
    const int deviceType = GetModelType();
    if (plan.nPlanType != deviceType) {
        show(cformat("Test plan type %s does not match device %s connected to this PC",
                     ModelName(plan.nPlanType).c_str(), ModelName(deviceType).c_str()));
        return false;
    }
    if (!SendCommand(command.substr(0, 4))) {
        show("Can't send data to device (uploadtestplan)");
        return false;
    }
    std::string line;
    std::size_t received = 0;
    do {
        if (!ReadReplyLine(line, kLineCapacity, timeouts.uploadMs)) {
            readFailed("Unable to transfer testplan to device");
            return false;
        }
        received += line.size() + 2;
        if (received > kReplyLimit) {
            show("The device sent more than a reply to a test plan");
            return false;
        }
    } while (line.find("GO") == std::string::npos);

    std::array<std::uint8_t, kPlanImageMax> image{};
    plan.encode(image);
    const std::size_t size = luTestPlan::imageSizeFor(deviceType);
    if (!SendCommand(hexEncode(std::span(image.data(), size)))) {
        show("Can't send data to device (uploadtestplan)");
        return false;
    }
    for (int i = 0; i < 2; ++i)
        if (!ReadReplyLine(line, kLineCapacity, -1)) {
            readFailed("Unable to transfer testplan to device");
            return false;
        }
    return true;
}

bool ZedDevice::TransferPlan(const luTestPlan& plan, int slot, bool* sent) {
    const std::string command = cformat("r%03d", slot);
    bool uploaded = false;
    channel_->RunWithWaitDialog("", "Transferring test plan ...\r\rPlease wait.",
                                [&] { uploaded = UploadPlan(plan, command); });
    if (sent) *sent = uploaded;
    return true;
}

bool ZedDevice::FetchRecordText(int number, std::string& text) {
    text.clear();
    if (!Attention(true)) return false;
    refreshModel(); // the caption names the device the record comes from
    if (!LoadTest(number)) return false;
    WaitMs(timeouts.recordPauseMs, Active().Clock());
    if (!SendCommand("R")) {
        show("Can't communicate with KEPA");
        return false;
    }
    // The record's directory entry says how many tests follow the block.
    int tests = 1;
    for (int i = 0; i < std::min(directoryCount, kDirectoryMax); ++i)
        if (directory[static_cast<std::size_t>(i)].number == number) {
            tests = directory[static_cast<std::size_t>(i)].tests;
            break;
        }
    const std::size_t estimate = expectedRecordTextSize(tests);
    std::string line;
    for (;;) {
        if (!ReadReplyLine(line, kRecordLineCapacity, -1)) {
            readFailed("Error reading data from device");
            text.clear();
            return false;
        }
        text += line;
        text += "\r\n";
        if (text.size() > kReplyLimit) {
            show("The device sent more than a test record");
            text.clear();
            return false;
        }
        if (isDone(line)) {
            if (progress) progress(text.size(), text.size());
            return true;
        }
        // A record longer than its estimate stays short of complete until its "DONE".
        if (progress) progress(text.size(), std::max(estimate, text.size() + 1));
    }
}

bool ZedDevice::RetrieveRecord(int number, const std::string& file, const RecordSettings& settings,
                               const AutoExportCallback& autoExport) {
    std::string text;
    if (!FetchRecordText(number, text)) return false;
    // Noise, a bare "DONE" or a cut block would be saved as an empty record over a good one.
    if (!luTest::holdsDeviceBlock(text)) {
        show("The device sent no test record");
        return false;
    }
    luTest record;
    record.parseDeviceText(text, false, settings);
    // A block that announces no test holds no measurement: saving it would put an empty
    // record over a good one and report success.
    if (record.numtests <= 0) {
        show("The device sent no test record");
        return false;
    }
    // The record writer replaces the file atomically.
    errno = 0;
    if (record.save(file)) {
        if (autoExport) autoExport(record);
        return true;
    }
    show(cformat("Unable to save test file %s", fileNameToUtf8(file).c_str()) + systemReason());
    return false;
}

bool ZedDevice::RetrievePlan(int number, const std::string& file) {
    if (!Active().OpenPort(true)) {
        // The serial port showed its own message; the USB link has none, so a plan retrieval
        // without a device would otherwise end without a word.
        if (Active().IsUsb()) {
            noAnswer("Device not available");
        } else {
            dropDevice();
            lastError = Active().OpenError();
        }
        return false;
    }
    refreshModel();
    luTestPlan plan;
    plan.nPlanType = GetModelType();
    if (!SendCommand(cformat("x%03d", number).substr(0, 4))) {
        show("Can't communicate with KEPA");
        return false;
    }
    const std::size_t digits = 2 * plan.imageSize();
    std::string hex, line;
    bool allHex = true;
    std::size_t received = 0; // every byte counts: blank lines too would never end
    for (;;) {
        if (!ReadReplyLine(line, kLineCapacity, -1)) {
            readFailed("Error reading data from KEPA");
            return false;
        }
        if (isDone(line)) break;
        for (char c : line)
            if (c != '\r' && c != '\n' && c != ' ') {
                allHex = allHex && isHexDigit(c);
                hex.push_back(c);
            }
        received += line.size() + 2;
        if (received > kReplyLimit) {
            show("The device sent more than a test plan");
            return false;
        }
        if (progress) progress(hex.size(), std::max(digits, hex.size() + 1));
    }
    if (progress) progress(hex.size(), hex.size());
    // Only a whole image in hexadecimal is a plan; surplus bytes are dropped.
    if (!allHex || hex.size() < digits) {
        show("The device sent no whole test plan");
        return false;
    }
    const std::vector<std::uint8_t> bytes = hexDecodePairs(hex);
    std::array<std::uint8_t, kPlanImageMax> image{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), plan.imageSize()), image.begin());
    errno = 0;
    if (plan.saveImage(file, std::span(image.data(), plan.imageSize()))) return true;
    show(cformat("Unable to save test plan file %s", fileNameToUtf8(file).c_str()) +
         systemReason());
    return false;
}

} // namespace lumo
