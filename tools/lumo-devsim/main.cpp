// lumo-devsim: a simulated test set on a pseudo-terminal. It prints the terminal's path
// (and links it at --link PATH), then answers the device protocol until interrupted.

#include "records/luTest.h"
#include "records/luTestPlan.h"
#include "tools/lumo-devsim/DeviceEngine.h"
#include "tools/lumo-devsim/Faults.h"
#include "tools/lumo-devsim/PtyServer.h"
#include "tools/lumo-devsim/SimRecord.h"

#include "records/CFormat.h"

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

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) {
    stopRequested = 1;
}

const char* kUsage =
    "usage: lumo-devsim [OPTIONS] [RECORD_FILE...]\n"
    "  --model M400|M400Q5|M400X|TK5200  version banner and plan size (default M400X)\n"
    "  --link PATH        make PATH a symbolic link to the terminal\n"
    "  --folder DIR       keep plan slots in DIR (plan%03d.plan), load them at start,\n"
    "                     and serve the record files found there\n"
    "  --records N        own simulated records 1..N after the given ones (default 3)\n"
    "  --taps N           taps per own record (default 4)\n"
    "  --baud N           pace replies like a line of N baud (10 bits a byte)\n"
    "  --silent           send no replies\n"
    "  --delay MS         wait MS before every reply\n"
    "  --cut N            send only the first N bytes of every reply\n"
    "  --garbage N        N lines of noise before every reply\n"
    "  --only C           apply the faults above only to the replies of command C\n"
    "Record files are numbered 1, 2, ... in the order given.\n";

bool parseInt(const std::string& s, int& out) {
    std::size_t used = 0;
    try {
        out = std::stoi(s, &used);
    } catch (...) {
        return false;
    }
    return used == s.size();
}

} // namespace

int main(int argc, char** argv) {
    Banner banner = Banner::M400X;
    std::string link, folder;
    int ownRecords = 3, taps = 4;
    Faults faults;
    std::vector<std::string> files;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        int n = 0;
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--model" && value(v)) {
            if (v == "M400")
                banner = Banner::M400;
            else if (v == "M400Q5" || v == "M400 Q5")
                banner = Banner::M400Q5;
            else if (v == "M400X")
                banner = Banner::M400X;
            else if (v == "TK5200")
                banner = Banner::TK5200;
            else {
                std::cerr << "lumo-devsim: unknown model " << v << "\n";
                return 2;
            }
        } else if (a == "--link" && value(link)) {
        } else if (a == "--folder" && value(folder)) {
        } else if (a == "--records" && value(v) && parseInt(v, ownRecords) && ownRecords >= 0) {
        } else if (a == "--taps" && value(v) && parseInt(v, taps) && taps > 0) {
        } else if (a == "--baud" && value(v) && parseInt(v, n) && n > 0) {
            faults.bytesPerSecond = std::max(1, n / 10);
        } else if (a == "--silent") {
            faults.silent = true;
        } else if (a == "--delay" && value(v) && parseInt(v, faults.delayMs) &&
                   faults.delayMs >= 0) {
        } else if (a == "--cut" && value(v) && parseInt(v, n) && n >= 0) {
            faults.cutAfter = n;
        } else if (a == "--garbage" && value(v) && parseInt(v, faults.garbageLines)) {
        } else if (a == "--only" && value(v) && v.size() == 1) {
            faults.onlyFor = v[0];
        } else if (!a.empty() && a[0] != '-') {
            files.push_back(a);
        } else {
            std::cerr << "lumo-devsim: bad argument " << a << "\n" << kUsage;
            return 2;
        }
    }

    DeviceEngine engine(banner);
    int number = 1;
    auto addFile = [&](const std::string& path) {
        luTest record;
        if (!record.load(path, false)) {
            std::cerr << "lumo-devsim: cannot read record file " << path << "\n";
            return false;
        }
        engine.AddRecord(number++, fromRecord(record));
        return true;
    };
    for (const std::string& f : files)
        if (!addFile(f)) return 2;
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(folder, ec))
            found.push_back(e.path());
        std::sort(found.begin(), found.end());
        for (const fs::path& p : found) {
            const std::string name = p.filename().string();
            int slot = 0;
            if (name.size() == 12 && name.rfind("plan", 0) == 0 && p.extension() == ".plan" &&
                parseInt(name.substr(4, 3), slot)) {
                luTestPlan plan;
                if (plan.load(p.string())) {
                    const auto img = plan.image;
                    engine.SetPlan(slot, std::vector<std::uint8_t>(img.begin(),
                                                                   img.begin() + plan.imageSize()));
                }
            } else if (p.extension() == ".tst-lumo" || p.extension() == ".test") {
                if (!addFile(p.string())) return 2;
            }
        }
        engine.onPlanStored = [folder, &engine](int slot, const std::vector<std::uint8_t>& image) {
            luTestPlan plan;
            plan.nPlanType = engine.ModelType();
            std::vector<std::uint8_t> img = image;
            img.resize(plan.imageSize());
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
    pthread_sigmask(SIG_BLOCK, &stopSignals, &waitMask);
    PtyServer server(engine);
    server.SetFaults(faults);
    std::string error;
    if (!server.Start(error)) {
        std::cerr << "lumo-devsim: " << error << "\n";
        return 1;
    }
    if (!link.empty()) {
        std::error_code ec;
        // Only a link of ours is replaced; a file of that name is left alone.
        if (fs::is_symlink(fs::symlink_status(link, ec))) fs::remove(link, ec);
        fs::create_symlink(server.Path(), link, ec);
        if (ec) {
            std::cerr << "lumo-devsim: cannot link " << link << ": " << ec.message() << "\n";
            return 1;
        }
    }
    std::cout << server.Path() << std::endl;

    while (!stopRequested)
        sigsuspend(&waitMask);
    server.Stop();
    if (!link.empty()) {
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(link, ec))) fs::remove(link, ec);
    }
    return 0;
}
