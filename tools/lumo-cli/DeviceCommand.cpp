// lumo-cli device: the device operations without a window, over a serial path or USB.
// What the application would show in a message box goes to standard error with its caption.

#include "device/DeviceContext.h"
#include "device/SerialTransport.h"
#include "device/UsbTransport.h"
#include "device/ZedDevice.h"
#include "records/CFormat.h"
#include "records/UserInterface.h"
#include "records/luTestPlan.h"
#include "tools/lumo-cli/Cli.h"

#include <ostream>

namespace lumo::cli {
namespace {

// The device command's own exit codes.
constexpr int kDeviceOk = 0;
constexpr int kDeviceFailed = 1;
constexpr int kDeviceBadArgs = 2;

const char* kDeviceUsage =
    "usage: lumo-cli device [--serial PATH | --usb] [--baud N] COMMAND\n"
    "  COMMAND: version | dir | plans | retrieve N -o FILE | retrieve-plan N -o FILE\n"
    "           | send-plan FILE SLOT | panel\n"
    "  USB is the default link; --baud takes 19200 or 115200.\n"
    "  exit status: 0 done, 1 the device operation failed, 2 bad arguments\n";

// Message boxes become lines on the command's error stream; questions are not asked.
class StreamUserInterface : public UserInterface {
  public:
    explicit StreamUserInterface(std::ostream& err)
        : err_(err), previous_(setUserInterface(this)) {}
    ~StreamUserInterface() override { setUserInterface(previous_); }
    void ShowCaptioned(const std::string& caption, const std::string& text) override {
        err_ << caption << ": " << text << "\n";
    }
    Answer AskYesNo(const std::string&, const std::string&) override { return Answer::No; }
    Answer AskYesNoCancel(const std::string&, const std::string&) override {
        return Answer::Cancel;
    }
    std::optional<std::string> BrowseForFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::string MainCaption() override { return caption_; }
    void SetMainCaption(const std::string& c) override { caption_ = c; }
    void PumpMessages(int) override {}

  private:
    std::ostream& err_;
    UserInterface* previous_;
    std::string caption_ = "LUMO";
};

bool parseNumber(const std::string& s, int low, int high, int& out) {
    if (s.empty() || s.size() > 6) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = parseLeadingInt(s);
    return out >= low && out <= high;
}

int badArgs(Io& io, const std::string& why) {
    io.err << "lumo-cli device: " << why << "\n" << kDeviceUsage;
    return kDeviceBadArgs;
}

void printDirectory(const ZedDevice& zed, bool plans, bool withType, std::ostream& out) {
    for (int i = 0; i < zed.directoryCount; ++i) {
        const DirectoryEntry& e = zed.directory[static_cast<std::size_t>(i)];
        std::string line = cformat("%04d", e.number);
        if (plans)
            line += cformat("  %-17s", e.kneetype.c_str());
        else {
            if (withType) line += cformat("  %-10s", e.testtype.c_str());
            line += cformat("  %-17s", e.date.c_str());
        }
        line += cformat("  %-30s  %-20s  %-20s", e.company.c_str(), e.station.c_str(),
                        e.circuit.c_str());
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out << line << "\n";
    }
}

} // namespace

int runDevice(const Args& args, Io& io) {
    std::string serialPath;
    bool usb = false;
    int baud = 19200;
    Args rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--serial" && i + 1 < args.size())
            serialPath = args[++i];
        else if (a == "--usb")
            usb = true;
        else if (a == "--baud" && i + 1 < args.size()) {
            if (!parseNumber(args[++i], 0, 1000000, baud) || (baud != 19200 && baud != 115200))
                return badArgs(io, "the baud rate is 19200 or 115200");
        } else if (a == "-h" || a == "--help") {
            io.out << kDeviceUsage;
            return kDeviceOk;
        } else
            rest.push_back(a);
    }
    if (usb && !serialPath.empty()) return badArgs(io, "--serial and --usb exclude each other");
    if (rest.empty()) return badArgs(io, "no command");

    // Take "-o FILE" out of the command's words.
    std::string output;
    Args words;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == "-o" && i + 1 < rest.size())
            output = rest[++i];
        else
            words.push_back(rest[i]);
    }
    const std::string& cmd = words[0];
    auto want = [&](std::size_t n, bool needsOutput) {
        return words.size() == n && needsOutput == !output.empty();
    };

    StreamUserInterface messages(io.err);
    DeviceSettings settings;
    settings.usbEnable = serialPath.empty();
    settings.comDevice = serialPath;
    settings.baudRate = baud;
    DeviceContext device(settings);
    ZedDevice& zed = device.zed();

    bool ok = false;
    if (cmd == "version" && want(1, false)) {
        std::string line;
        ok = zed.GetVersion(line);
        if (ok)
            io.out << line << "\n"
                   << "model: " << ZedDevice::ModelName(zed.modelType) << "\n";
    } else if ((cmd == "dir" || cmd == "plans") && want(1, false)) {
        const bool plans = cmd == "plans";
        bool withType = false;
        if (!plans) {
            // The sibling model's records carry a test type, shown as its own column.
            std::string line;
            if (!zed.GetVersion(line)) return kDeviceFailed;
            withType = line.find("TK5200") != std::string::npos;
        }
        ok = zed.ReadDirectory(plans);
        if (ok) printDirectory(zed, plans, withType, io.out);
    } else if ((cmd == "retrieve" || cmd == "retrieve-plan") && want(2, true)) {
        int number = 0;
        if (!parseNumber(words[1], 0, 999, number)) return badArgs(io, "the number is 0 to 999");
        ok = cmd == "retrieve" ? zed.RetrieveRecord(number, output)
                               : zed.RetrievePlan(number, output);
        if (ok) io.out << output << "\n";
    } else if (cmd == "send-plan" && want(3, false)) {
        int slot = 0;
        if (!parseNumber(words[2], 1, 128, slot)) return badArgs(io, "the slot is 1 to 128");
        luTestPlan plan;
        if (!plan.load(words[1])) {
            ui().ShowMessage("Unable to load test plan file");
            return kDeviceBadArgs;
        }
        ok = zed.UploadPlan(plan, cformat("r%03d", slot));
    } else if (cmd == "panel" && want(1, false)) {
        ok = zed.ReturnToPanel();
        if (!ok) ui().ShowMessage("Can't send data to device");
    } else {
        return badArgs(io, "unknown command or wrong arguments: " + cmd);
    }
    device.Close();
    return ok ? kDeviceOk : kDeviceFailed;
}

} // namespace lumo::cli
