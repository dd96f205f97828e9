// lumo-cli device run-test: runs a test plan from the PC on a terminal, over the same run
// engine as the Run Test dialog. The operator presses Enter where the dialog has Start Test
// and Ok (--yes presses them itself); Ctrl+C is Abort Test: the test under way stops with "S"
// and the rows completed are kept. SIGTERM and SIGHUP (a closed terminal or SSH session) stop
// the run the same way.

#include "core/AtomicFile.h"
#include "core/UserInterface.h"
#include "device/DeviceContext.h"
#include "execution/DeviceRunLink.h"
#include "execution/FormText.h"
#include "execution/RunEngine.h"
#include "records/luTest.h"
#include "records/luTestPlan.h"
#include "tools/lumo-cli/BatchConsole.h"
#include "tools/lumo-cli/DeviceCommand.h"
#include "tools/lumo-cli/LibraryUpdate.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <istream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

namespace lumo::cli {
namespace {

// The engine's texts on a terminal: a "\r" inside the header separates its two parts, in a
// message it starts a new line; the "&&" written for a dialog label is one ampersand.
std::string terminalText(const std::string& text, const char* lineBreak) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += lineBreak;
        } else if (text.compare(i, 2, "&&") == 0) {
            out += '&';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

class TerminalOperator : public RunObserver {
  public:
    TerminalOperator(Io& io, bool yes) : io_(io), yes_(yes) {}
    void attach(RunEngine& engine) { engine_ = &engine; }
    UserInterface& Channel() override { return channelOf(io_); }
    bool deviceFailed() const { return deviceFailed_; }
    bool inputEnded() const { return inputEnded_; }

    void Show(const RunDisplay& d, unsigned changed) override {
        if ((changed & kRunHeaderChanged) && !d.header.empty())
            io_.out << "\n" << terminalText(d.header, " / ") << "\n";
        if ((changed & kRunMessageChanged) && !d.message.empty())
            io_.out << terminalText(d.message, "\n") << "\n";
        if (changed & kRunReadingsChanged) {
            std::string line;
            const std::pair<const char*, const std::string*> readings[] = {
                {"Voltage", &d.voltage},
                {"Current", &d.current},
                {"Ratio", &d.ratio},
                {"Polarity", &d.polarity}};
            for (const auto& [name, value] : readings)
                if (!value->empty())
                    line += (line.empty() ? "" : "  ") + std::string(name) + ": " + *value;
            if (!line.empty() && line != lastReadings_) io_.out << line << "\n";
            lastReadings_ = line;
        }
        if ((changed & kRunWarningChanged) && !d.warning.empty()) io_.out << d.warning << "\n";
        io_.out.flush();
    }

    void Pump() override {
        if (stopIfInterrupted()) return;
        // An Ok prompt: the device waits for the acknowledgement.
        if (engine_->Started() && engine_->Display().okEnabled) {
            if (!yes_ && !waitForEnter("Press Enter to continue (Ctrl+C stops the run)")) return;
            engine_->Ok();
        }
    }

    void WaitForOperator(int) override {
        if (stopIfInterrupted()) return;
        if (!yes_ && !waitForEnter("Press Enter to start the test (Ctrl+C stops the run)")) return;
        if (engine_->StartTest()) return;
        // The attention exchange failed and has said why. A run that starts its rows by
        // itself would only ask again and again.
        if (yes_) {
            deviceFailed_ = true;
            engine_->StopBetweenRows();
        }
    }

    // Looks at the stop request (Ctrl+C, SIGTERM, SIGHUP); true when the run is stopped.
    bool stopIfInterrupted() {
        if (!InterruptGuard::interrupted() || engine_->Aborted()) return engine_->Aborted();
        io_.out << "Stopping the run\n";
        io_.out.flush();
        engine_->Exit(); // Abort Test while a run is under way: "S", the completed rows kept
        return true;
    }

  private:
    // False when the run was stopped instead (Ctrl+C, or no more input).
    bool waitForEnter(const char* prompt) {
        io_.out << prompt << "\n";
        io_.out.flush();
        std::string line;
        const bool got = static_cast<bool>(std::getline(io_.in, line));
        if (stopIfInterrupted()) return false;
        if (!got) {
            io_.in.clear();
            inputEnded_ = true;
            io_.err << "No more input: the run stops\n";
            engine_->Exit();
            return false;
        }
        return true;
    }

    Io& io_;
    bool yes_;
    RunEngine* engine_ = nullptr;
    std::string lastReadings_;
    bool deviceFailed_ = false;
    bool inputEnded_ = false;
};

// The command's channel, with the run's stop request looked at in every wait on the device
// (the link pumps its channel's messages between polling passes): a signal that comes while
// the run waits for the device's reply stops the test under way at once, as the dialog's
// Abort Test does from its pumped messages, not after the read has timed out. In place on
// the device link for as long as it lives.
class StopWatchingChannel : public UserInterface {
  public:
    StopWatchingChannel(DeviceContext& device, TerminalOperator& op)
        : device_(device), inner_(device.channel()), op_(op) {
        device_.SetChannel(*this);
    }
    ~StopWatchingChannel() override { device_.SetChannel(inner_); }
    StopWatchingChannel(const StopWatchingChannel&) = delete;
    StopWatchingChannel& operator=(const StopWatchingChannel&) = delete;

    void ShowCaptioned(const std::string& caption, const std::string& text) override {
        inner_.ShowCaptioned(caption, text);
    }
    Answer AskYesNo(const std::string& caption, const std::string& text) override {
        return inner_.AskYesNo(caption, text);
    }
    Answer AskYesNoCancel(const std::string& caption, const std::string& text) override {
        return inner_.AskYesNoCancel(caption, text);
    }
    std::optional<std::string> BrowseForFolder(const std::string& title,
                                               const std::string& startFolder) override {
        return inner_.BrowseForFolder(title, startFolder);
    }
    std::string MainCaption() override { return inner_.MainCaption(); }
    void SetMainCaption(const std::string& caption) override { inner_.SetMainCaption(caption); }
    void PumpMessages(int maxMessages) override {
        inner_.PumpMessages(maxMessages);
        op_.stopIfInterrupted();
    }
    void RunWithWaitDialog(const std::string& caption, const std::string& text,
                           const std::function<void()>& work) override {
        inner_.RunWithWaitDialog(caption, text, work);
    }

  private:
    DeviceContext& device_;
    UserInterface& inner_;
    TerminalOperator& op_;
};

struct RunTestOptions {
    std::string plan;
    std::string out = kRunTestFile;
    std::string library; // the library the record goes to
    bool yes = false;
    std::string serialNumber, operatorName;
    CLI::Option* serialOption = nullptr;
    CLI::Option* operatorOption = nullptr;
};

// A run whose record cannot be written where it was asked for keeps it here:
// $XDG_STATE_HOME/lumo/unsaved (~/.local/state when the variable is not set), named by the
// local time, never over an earlier one. The absolute path, or nothing when that fails too
// (reason says why).
std::optional<std::string> keepUnsavedRecord(luTest& record, std::string& reason) {
    namespace fs = std::filesystem;
    fs::path base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        base = state;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".local" / "state";
    else {
        reason = "neither XDG_STATE_HOME nor HOME is set";
        return std::nullopt;
    }
    const fs::path folder = base / "lumo" / "unsaved";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        reason = folder.string() + ": " + systemErrorText(ec.value());
        return std::nullopt;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    fs::path target = folder / (std::string("RunTest-") + stamp + ".tst-lumo");
    for (int n = 2; fs::exists(target, ec); ++n)
        target = folder / (std::string("RunTest-") + stamp + "-" + std::to_string(n) + ".tst-lumo");
    errno = 0;
    if (!record.save(target.string())) {
        reason = target.string() + (errno ? ": " + systemErrorText(errno) : std::string());
        return std::nullopt;
    }
    return fs::absolute(target, ec).string();
}

} // namespace

void addRunTestCommand(DeviceCommands& device) {
    auto& o = device.keep<RunTestOptions>();
    CLI::App& command = device.add(
        "run-test", "run a test plan from the PC, row by row, and write the record",
        [&o](DeviceContext& d, Io& io) {
            if (refuseOwnInput(io, o.plan, o.out)) return ExitStatus::BadInput;
            luTestPlan plan;
            if (!plan.load(o.plan)) {
                d.channel().ShowMessage("Unable to load test plan file");
                return ExitStatus::BadInput;
            }
            // The record's header takes these in place of the plan's (a plan made in the
            // editor has neither).
            for (const auto& [given, value, field] :
                 {std::tuple{o.serialOption, &o.serialNumber, &plan.serialnumber},
                  std::tuple{o.operatorOption, &o.operatorName, &plan.operatorname}}) {
                if (!given || given->count() == 0) continue;
                // Typed in UTF-8; the record keeps its code page, one byte a character.
                if (const auto refused = unstorableText(given->get_name(), *value)) {
                    io.err << "lumo-cli: device run-test: " << *refused << "\n";
                    return ExitStatus::BadInput;
                }
                const std::string stored = storedText(*value, {});
                if (stored.size() > kDeviceTextChars) {
                    io.err << "lumo-cli: device run-test: " << given->get_name() << " \"" << *value
                           << "\" is longer than the " << kDeviceTextChars
                           << " characters the record keeps\n";
                    return ExitStatus::BadInput;
                }
                *field = stored;
            }
            InterruptGuard guard;
            DeviceRunLink link(d.zed());
            TerminalOperator op(io, o.yes);
            RunEngine engine(plan, link, op);
            engine.SetRecordSettings(io.recordSettings);
            op.attach(engine);
            const RunOutcome outcome = [&] {
                const StopWatchingChannel watching(d, op);
                return engine.Run(link, o.out);
            }();
            if (outcome.saved) {
                io.out << "\nRecord with " << outcome.completedRows << " test"
                       << (outcome.completedRows == 1 ? "" : "s") << " written to " << o.out
                       << "\n";
                updateLibrary(o.library, o.out, "device run-test", io);
            } else if (outcome.completedRows == 0 && outcome.aborted)
                io.out << "\nNo test completed: nothing written\n";
            if (outcome.saveFailed) {
                // The measurements exist only in memory: they go to a kept copy.
                luTest record = engine.Record();
                std::string reason;
                if (const auto kept = keepUnsavedRecord(record, reason))
                    io.err << "lumo-cli: device run-test: the record is kept in " << *kept << "\n";
                else
                    io.err << "lumo-cli: device run-test: the record could not be kept either: "
                           << reason << "\n";
                return ExitStatus::Failed;
            }
            // A run the operator (or a signal, or a lost device) stopped is status
            // 4 whether or not a row had completed; a failed attention is a failure.
            if (op.deviceFailed()) return ExitStatus::Failed;
            if (outcome.aborted) return ExitStatus::RunStopped;
            return outcome.result == RunOutcome::Result::Ok ? ExitStatus::Done : ExitStatus::Failed;
        });
    addFileArgument(command, "PLAN", o.plan, "the plan file to run");
    addOutput(command, o.out, "the record file to write (default RunTest.tst-lumo)");
    o.serialOption =
        command.add_option("--serial-number", o.serialNumber,
                           "the serial number of the CT under test, for the record's header");
    o.operatorOption =
        command.add_option("--operator", o.operatorName, "the operator, for the record's header");
    addLibraryOption(command, o.library);
    command.add_flag("--yes", o.yes,
                     "start each row and acknowledge each prompt without waiting for Enter");
}

} // namespace lumo::cli
