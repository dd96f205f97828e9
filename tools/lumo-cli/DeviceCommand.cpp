// lumo-cli device: the device operations without a window, over a serial path or USB. What the
// application would show in a message box goes to standard error with its caption.

#include "tools/lumo-cli/DeviceCommand.h"

#include "core/CFormat.h"
#include "core/TextEncoding.h"
#include "core/UserInterface.h"
#include "device/DeviceContext.h"
#include "records/luTestPlan.h"
#include "tools/lumo-cli/LibraryUpdate.h"
#include "tools/lumo-cli/OptionChecks.h"

#include <ostream>

namespace lumo::cli {

DeviceCommands::DeviceCommands(CommandSet& commands)
    : group_(commands.group("device", "talk to the device over a serial path or USB")),
      link_(group_.keep<Link>()) {
    CLI::App& device = group_.app();
    CLI::Option* serial =
        device.add_option("--serial", link_.serialPath, "the device's serial port (a tty path)")
            ->type_name("PATH")
            // An empty path would quietly mean USB, the default.
            ->check([](const std::string& path) {
                return path.empty() ? std::string("the serial port's path is empty") : "";
            });
    device.add_flag("--usb", link_.usb, "the device on USB (the default)")->excludes(serial);
    device.add_option("--baud", link_.baud, "the serial port's speed: 19200 or 115200")
        ->type_name("N")
        ->check(CLI::IsMember({19200, 115200}));
}

CLI::App& DeviceCommands::add(const std::string& name, const std::string& description,
                              DeviceRun run) {
    return group_.add(name, description, [&link = link_, run = std::move(run)](Io& io) {
        DeviceSettings settings;
        settings.usbEnable = link.serialPath.empty();
        settings.comDevice = link.serialPath;
        settings.baudRate = link.baud;
        settings.portChoice = PortChoice::CommandLine;
        DeviceContext device(settings);
        if (io.deviceClock) device.SetClock(*io.deviceClock);
        device.SetChannel(channelOf(io));
        // A failure names the port and what to check, as the window's boxes do.
        device.SetPortAdvice(true);
        const ExitStatus status = run(device, io);
        device.Close();
        return status;
    });
}

namespace {

ExitStatus result(bool ok) {
    return ok ? ExitStatus::Done : ExitStatus::Failed;
}

// Prints one line for each directory entry that the last ReadDirectory left in zed, so that call
// must come first and must have asked for the same kind, plans or records. withType has no effect
// on plans.
void printDirectory(const ZedDevice& zed, bool plans, bool withType, std::ostream& out) {
    for (int i = 0; i < zed.directoryCount; ++i) {
        const DirectoryEntry& e = zed.directory[static_cast<std::size_t>(i)];
        // The number is padded with zeros to four digits, so entry 7 prints as 0007 and the
        // columns after it line up.
        std::string line = cformat("%04d", e.number);
        if (plans)
            line += cformat("  %-17s", e.kneetype.c_str());
        else {
            if (withType) line += cformat("  %-10s", e.testtype.c_str());
            line += cformat("  %-17s", e.date.c_str());
        }
        line += cformat("  %-30s  %-20s  %-20s", e.company.c_str(), e.station.c_str(),
                        e.circuit.c_str());
        // Empty columns at the end are padded with spaces; these are cut so that an entry without
        // station and circuit ends at its company. The digits of the number stop the loop even
        // when every text is blank.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        // The device's texts are in its code page, padded in its bytes; the terminal reads UTF-8.
        out << codePageToUtf8(line) << "\n";
    }
}

void addVersionCommand(DeviceCommands& device) {
    device.add("version", "the device's version line and model", [](DeviceContext& d, Io& io) {
        ZedDevice& zed = d.zed();
        std::string line;
        if (!zed.GetVersion(line, true)) return ExitStatus::Failed;
        io.out << line << "\n"
               << "model: " << ZedDevice::ModelName(zed.modelType) << "\n";
        return ExitStatus::Done;
    });
}

void addDirCommand(DeviceCommands& device) {
    device.add("dir", "the records stored on the device", [](DeviceContext& d, Io& io) {
        ZedDevice& zed = d.zed();
        // The sibling model's records carry a test type, shown as its own column.
        std::string line;
        if (!zed.GetVersion(line, true)) return ExitStatus::Failed;
        const bool withType = zed.model().recordTestTypes;
        if (!zed.ReadDirectory(false)) return ExitStatus::Failed;
        printDirectory(zed, false, withType, io.out);
        return ExitStatus::Done;
    });
}

void addPlansCommand(DeviceCommands& device) {
    device.add("plans", "the test plans stored on the device", [](DeviceContext& d, Io& io) {
        ZedDevice& zed = d.zed();
        // True asks for the plans, where dir passes false for the records; the same flag goes to
        // printDirectory to choose the columns.
        if (!zed.ReadDirectory(true)) return ExitStatus::Failed;
        printDirectory(zed, true, false, io.out);
        return ExitStatus::Done;
    });
}

struct RetrieveOptions {
    int number = 0;
    std::string out;
    std::string library; // retrieve: the library the record goes to
};

// retrieve and retrieve-plan: a stored record or plan into a file.
void addRetrieveCommand(DeviceCommands& device, const std::string& name, bool plan) {
    auto& o = device.keep<RetrieveOptions>();
    CLI::App& command =
        device.add(name,
                   plan ? "a plan from the device into a plan file"
                        : "a record from the device into a record file",
                   [&o, plan](DeviceContext& d, Io& io) {
                       ZedDevice& zed = d.zed();
                       const bool ok =
                           plan ? zed.RetrievePlan(o.number, o.out)
                                : zed.RetrieveRecord(o.number, o.out, io.recordSettings, {});
                       if (ok) io.out << o.out << "\n";
                       if (ok && !plan) updateLibrary(o.library, o.out, "device retrieve", io);
                       return result(ok);
                   });
    command.add_option("N", o.number, plan ? "the plan's number" : "the record's number (see dir)")
        ->required()
        ->type_name("N")
        ->transform(wholeNumber(0, 999));
    addOutput(command, o.out, plan ? "the plan file to write" : "the record file to write")
        ->required();
    if (!plan) addLibraryOption(command, o.library);
}

struct SendPlanOptions {
    std::string file;
    int slot = 0;
};

void addSendPlanCommand(DeviceCommands& device) {
    auto& o = device.keep<SendPlanOptions>();
    CLI::App& command =
        device.add("send-plan", "a plan file into one of the device's plan slots",
                   [&o](DeviceContext& d, Io&) {
                       luTestPlan plan;
                       if (!plan.load(o.file)) {
                           d.channel().ShowMessage("Unable to load test plan file");
                           return ExitStatus::BadInput;
                       }
                       return result(d.zed().UploadPlan(plan, cformat("r%03d", o.slot)));
                   });
    addFileArgument(command, "FILE", o.file, "the plan file");
    command.add_option("SLOT", o.slot, "the plan slot")
        ->required()
        ->type_name("SLOT")
        ->transform(wholeNumber(1, 128));
}

void addPanelCommand(DeviceCommands& device) {
    device.add("panel", "send the device back to its front panel", [](DeviceContext& d, Io&) {
        const bool ok = d.zed().ReturnToPanel();
        if (!ok) d.channel().ShowMessage("Can't send data to device");
        return result(ok);
    });
}

} // namespace

void addDeviceCommands(CommandSet& commands) {
    DeviceCommands device(commands);
    // The device's commands, in the order its help lists them. To add one, write a function
    // that declares it with device.add(...) (in a file of its own when it is more than a few
    // lines, declared in DeviceCommand.h) and call it here.
    addVersionCommand(device);
    addDirCommand(device);
    addPlansCommand(device);
    addRetrieveCommand(device, "retrieve", false);
    // The flag passed here chooses the help texts and the device call; number and output are
    // handled alike for both commands.
    addRetrieveCommand(device, "retrieve-plan", true);
    addSendPlanCommand(device);
    addPanelCommand(device);
    addRunTestCommand(device);
}

} // namespace lumo::cli
