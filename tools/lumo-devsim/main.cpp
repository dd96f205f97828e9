// lumo-devsim: a simulated test set on a pseudo-terminal. It prints the terminal's path
// (and links it at --link PATH), then answers the device protocol until interrupted.

#include "records/RecordFileScan.h"
#include "records/luTest.h"
#include "records/luTestPlan.h"
#include "tools/lumo-devsim/DeviceEngine.h"
#include "tools/lumo-devsim/Faults.h"
#include "tools/lumo-devsim/PtyServer.h"
#include "tools/lumo-devsim/SimRecord.h"

#include "core/CFormat.h"
#include "tools/lumo-cli/OptionChecks.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace lumo;
using namespace lumo::sim;

namespace {

// Set by the handler and read by the wait loop at the end of main. A handler may portably write
// only a few kinds of object, and volatile sig_atomic_t is one of them, so the handler does no
// more than this and the cleanup is left to main.
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) {
    stopRequested = 1;
}

// The simulator's options; the help and the errors come from their declarations.
struct Options {
    std::string model = "M400X";
    std::string link, folder;
    // A baud of 0 means the option was not given and leaves the pace in Faults at its default.
    int records = 3, taps = 4, baud = 0;
    bool silent = false;
    // The cut starts at -1 because 0 is a value --cut can take: a reply of which nothing is sent.
    int delayMs = 0, cut = -1, garbage = 0;
    std::string only;
    bool voltageTooHigh = false;
    int longData = 0;
    std::vector<std::string> files;
};

// What --model takes: every model's simulator name, and its name where that differs.
std::vector<std::string> modelNames() {
    // The linear search keeps the order of the model table and drops repeats, so a model whose two
    // names are equal is listed once.
    std::vector<std::string> names;
    for (const DeviceModel& m : kDeviceModels)
        for (std::string_view n : {m.simulatorName, m.name})
            if (std::find(names.begin(), names.end(), n) == names.end()) names.emplace_back(n);
    return names;
}

// The options are bound to the fields of o by reference: parsing writes straight into them, so o
// must outlive the parse. A field whose option is absent keeps its initial value.
void declare(CLI::App& app, Options& o) {
    app.description("A simulated test set on a pseudo-terminal: prints the terminal's path, then "
                    "answers the device protocol until interrupted.");
    app.footer("Record files are numbered 1, 2, ... in the order given.");
    app.add_option("--model", o.model, "version banner and plan size")
        ->type_name("MODEL")
        ->capture_default_str()
        ->check(CLI::IsMember(modelNames()));
    app.add_option("--link", o.link, "make PATH a symbolic link to the terminal")
        ->type_name("PATH");
    app.add_option("--folder", o.folder,
                   "keep plan slots in DIR (plan%03d.plan), load them at start, and serve the "
                   "record files found there")
        ->type_name("DIR");
    app.add_option("--records", o.records, "own simulated records 1..N after the given ones")
        ->type_name("N")
        ->capture_default_str()
        ->transform(cli::wholeNumber(0));
    app.add_option("--taps", o.taps, "taps per own record")
        ->type_name("N")
        ->capture_default_str()
        ->transform(cli::wholeNumber(1));
    app.add_option("--baud", o.baud, "pace replies like a line of N baud (10 bits a byte)")
        ->type_name("N")
        ->transform(cli::wholeNumber(1));
    app.add_flag("--silent", o.silent, "send no replies");
    app.add_option("--delay", o.delayMs, "wait MS before every reply")
        ->type_name("MS")
        ->transform(cli::wholeNumber(0));
    app.add_option("--cut", o.cut, "send only the first N bytes of every reply")
        ->type_name("N")
        ->transform(cli::wholeNumber(0));
    app.add_option("--garbage", o.garbage, "N lines of noise before every reply")
        ->type_name("N")
        ->transform(cli::wholeNumber(0));
    app.add_option("--only", o.only, "apply the faults above only to the replies of command C")
        ->type_name("C")
        ->check(CLI::Validator(
            [](std::string& v) {
                // An empty result accepts the value; any other text refuses it and becomes the
                // error message.
                return v.size() == 1 ? std::string() : v + " is not one command letter";
            },
            ""));
    app.add_flag("--voltage-too-high", o.voltageTooHigh,
                 "PC-driven tests overshoot once: a reading above 100 V and VOLTAGE TOO HIGH!");
    app.add_option("--long-data", o.longData,
                   "PC-driven tests send N bytes of data after the 152-byte test entry")
        ->type_name("N")
        ->check(CLI::Range(0, 4096));
    app.add_option("RECORD_FILE", o.files, "record files the device holds")->type_name("FILE");
}

// The slot of a stored plan file's name, plan<NNN>.plan.
bool slotNumber(const std::string& digits, int& slot) {
    // The empty case needs its own test: all_of is true for an empty range, and stoi would then
    // throw.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // With digits alone stoi finds a number, and the caller passes three characters, so the result
    // lies within 0..999: "007" gives 7.
    slot = std::stoi(digits);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app("", "lumo-devsim");
    Options o;
    declare(app, o);
    // Used for refused command lines only; help is printed by app.exit without it.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return "lumo-devsim: " + std::string(e.what()) +
               "\n(lumo-devsim --help lists the options)\n";
    });
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help exits 0; every refused command line 2.
        return app.exit(e) == 0 ? 0 : 2;
    }
    const DeviceModel& model = simulatedModel(o.model);
    const std::string& link = o.link;
    const std::string& folder = o.folder;
    const int ownRecords = o.records, taps = o.taps;
    Faults faults;
    // Ten bits a byte: 9600 baud gives 960 bytes a second. Below 10 baud the division gives 0,
    // which max raises to 1.
    if (o.baud > 0) faults.bytesPerSecond = std::max(1, o.baud / 10);
    faults.silent = o.silent;
    faults.delayMs = o.delayMs;
    faults.cutAfter = o.cut;
    faults.garbageLines = o.garbage;
    if (!o.only.empty()) faults.onlyFor = o.only[0];
    const std::vector<std::string>& files = o.files;

    DeviceEngine engine(model);
    PcTestOptions pcTest;
    pcTest.voltageTooHigh = o.voltageTooHigh;
    pcTest.extraDataBytes = static_cast<std::size_t>(o.longData);
    engine.SetPcTestOptions(pcTest);
    // One counter runs through all the records: files of the command line first, then those of the
    // folder, then the simulated ones. With two files and three own records the files get 1 and 2,
    // the own ones 3, 4 and 5.
    int number = 1;
    auto addFile = [&](const std::string& path) {
        // The simulator serves the record's block: the settings do not touch it.
        luTest record;
        if (!record.load(path, RecordSettings{})) {
            std::cerr << "lumo-devsim: cannot read record file " << path << "\n";
            return false;
        }
        engine.AddRecord(number++, fromRecord(record));
        return true;
    };
    for (const std::string& f : files)
        if (!addFile(f)) return 2;
    if (!folder.empty()) {
        // With an error code a folder that cannot be opened does not throw: the iterator starts at
        // its end and nothing is loaded.
        std::error_code ec;
        fs::create_directories(folder, ec);
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(folder, ec))
            found.push_back(e.path());
        // A directory is listed in no particular order; sorting gives the same files the same
        // record numbers at every start.
        std::sort(found.begin(), found.end());
        for (const fs::path& p : found) {
            const std::string name = p.filename().string();
            int slot = 0;
            // Twelve characters are "plan", three digits and ".plan", as in plan007.plan. A plan
            // that does not load is passed over, while an unreadable record file ends the program.
            if (name.size() == 12 && name.rfind("plan", 0) == 0 && p.extension() == ".plan" &&
                slotNumber(name.substr(4, 3), slot)) {
                luTestPlan plan;
                if (plan.load(p.string())) {
                    // The array may be longer than this plan's image; only the first imageSize()
                    // bytes go to the engine.
                    const auto img = plan.image;
                    engine.SetPlan(slot, std::vector<std::uint8_t>(img.begin(),
                                                                   img.begin() + plan.imageSize()));
                }
            } else if (isRecordFileName(name)) {
                if (!addFile(p.string())) return 2;
            }
        }
        // The folder name is captured by copy, the engine by reference, which holds because the
        // callback is stored in that same engine.
        engine.onPlanStored = [folder, &engine](int slot, const std::vector<std::uint8_t>& image) {
            luTestPlan plan;
            plan.nPlanType = engine.ModelType();
            std::vector<std::uint8_t> img = image;
            // Brings the image to the plan's size: a short one is filled up with zeros, a long one
            // loses its end.
            img.resize(plan.imageSize());
            // Slot 7 is written as plan007.plan, the form the loop above looks for at the next
            // start.
            plan.saveImage((fs::path(folder) / cformat("plan%03d.plan", slot)).string(), img);
        };
    }
    for (int i = 0; i < ownRecords; ++i, ++number)
        engine.AddRecord(number, makeRecord(number, taps));

    // The stop signals are blocked except while the main thread waits for them, so the
    // serving thread never takes one and none is lost between the check and the wait.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before Start, because a new thread inherits the signal mask of the one that
    // creates it. The previous mask is kept in waitMask for the wait below; a stop signal arriving
    // in between stays pending.
    pthread_sigmask(SIG_BLOCK, &stopSignals, &waitMask);
    // Declared after the engine it refers to, so it is destroyed first on every return.
    PtyServer server(engine);
    // Set before Start, so that the first reply already has the faults.
    server.SetFaults(faults);
    std::string error;
    if (!server.Start(error)) {
        std::cerr << "lumo-devsim: " << error << "\n";
        return 1;
    }
    if (!link.empty()) {
        // symlink_status looks at the link itself, so one left behind by an earlier run is found
        // even when its terminal is gone. If another kind of file has the name, create_symlink
        // fails and the program ends with 1.
        std::error_code ec;
        // Only a link of ours is replaced; a file of that name is left alone.
        if (fs::is_symlink(fs::symlink_status(link, ec))) fs::remove(link, ec);
        fs::create_symlink(server.Path(), link, ec);
        if (ec) {
            std::cerr << "lumo-devsim: cannot link " << link << ": " << ec.message() << "\n";
            return 1;
        }
    }
    // Printed once the terminal is served and the link made, so a script that waits for this line
    // can connect at once. The flush matters when the output is a pipe, since the program now only
    // waits.
    std::cout << server.Path() << std::endl;

    // sigsuspend sets the mask and sleeps in one step, so a stop signal already pending ends it
    // immediately. It returns after any handled signal, hence the loop on the flag.
    while (!stopRequested)
        sigsuspend(&waitMask);
    server.Stop();
    if (!link.empty()) {
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(link, ec))) fs::remove(link, ec);
    }
    return 0;
}
