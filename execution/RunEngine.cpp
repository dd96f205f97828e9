#include "execution/RunEngine.h"

#include "execution/RatioCheck.h"

#include "core/AtomicFile.h"
#include "core/CFormat.h"
#include "core/UserInterface.h"
#include "device/CTimer.h"
#include "records/ByteIO.h"
#include "records/TapNames.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

namespace lumo {
namespace {

constexpr const char* kOkPrompt = "\rClick \"Ok\" to continue";
constexpr const char* kRatioTestMessage =
    "TURNS RATIO TEST\rRAISE VOLTAGE FOR RATIO TEST (100V MAX)";
// A "VOLTAGE TOO HIGH!" message stays this long before the next line clears it.
constexpr std::uint32_t kTooHighShownMs = 3000;
// Longest wait for the operator between two looks at the run's flags.
constexpr int kOperatorWaitMs = 50;

constexpr unsigned kAllChanges = kRunHeaderChanged | kRunMessageChanged | kRunPromptChanged |
                                 kRunReadingsChanged | kRunButtonsChanged | kRunWarningChanged;

bool contains(std::string_view line, std::string_view what) {
    return line.find(what) != std::string_view::npos;
}

// The text after the first occurrence of `key`.
std::string_view after(std::string_view line, std::string_view key) {
    const auto at = line.find(key);
    return at == std::string_view::npos ? std::string_view{} : line.substr(at + key.size());
}

std::string_view beforeSpace(std::string_view text) {
    return text.substr(0, text.find(' '));
}

class SystemRunClock : public RunClock {
  public:
    std::uint32_t TickMs() override { return TickCount(); }
    RunDateTime Now() override {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    }
};

} // namespace

void RunObserver::WaitForOperator(int maxMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(maxMs));
}

RunClock& systemRunClock() {
    static SystemRunClock clock;
    return clock;
}

RunEngine::RunEngine(const luTestPlan& plan, RunSender& sender, RunObserver& observer,
                     RunClock* clock)
    : plan_(plan), sender_(sender), observer_(observer), clock_(clock ? *clock : systemRunClock()),
      rowCount_(runRowCount(plan)) {}

void RunEngine::SetRepeatMode(std::vector<int> items) {
    repeatMode_ = true;
    items_ = std::move(items);
}

RunOutcome RunEngine::Run(RunLineSource& lines, const std::string& savePath) {
    if (!running_) Begin();
    lines_ = &lines;
    std::string line;
    while (!Finished()) {
        observer_.Pump();
        if (aborted_) break;
        if (!started_) {
            observer_.WaitForOperator(kOperatorWaitMs);
            continue;
        }
        // A time-out is an empty line: the test goes on, and a stale "VOLTAGE TOO HIGH!"
        // still gets cleared while the device is quiet.
        if (!lines.ReadLine(line)) {
            if (lines.LinkLost()) {
                loseDevice();
                break;
            }
            line.clear();
        }
        HandleLine(line);
    }
    lines_ = nullptr;
    return Finish(savePath);
}

void RunEngine::Begin() {
    running_ = true;
    record_.reset(settings_);
    writeRunHeader(record_.deviceBlock, plan_, clock_.Now());
    rowIndex_ = 0;
    startRow();
    flush();
}

bool RunEngine::Finished() const {
    return aborted_ || rowIndex_ >= rowCount_;
}

void RunEngine::startRow() {
    if (rowIndex_ >= rowCount_) return;
    const PlanTest& row = plan_.rows[static_cast<std::size_t>(rowIndex_)];
    display_.startEnabled = true;
    enableOk(false);

    display_.voltage.clear();
    display_.current.clear();
    display_.ratio.clear();
    display_.polarity.clear();
    display_.message.clear();
    const bool excitation = (row.uTestType & kTestExcitation) != 0;
    const char* type = excitation ? "Ratio && Excitation" : "Ratio Only";
    if (excitation)
        display_.message = cformat("Set test voltage range to %dV\r\rClick \"Start Test\" to begin",
                                   truncToInt(row.fVoltageRange));
    display_.header = cformat("Test #: %d %s\rType: %s", rowNumber(),
                              tapName(row.nTapConnection + 1).c_str(), type);

    collecting_ = false;
    data_.clear();
    raiseVoltage_ = false;
    tooHighAt_.reset();
    pending_ |= kAllChanges;
}

void RunEngine::HandleLine(std::string_view line) {
    if (!running_ || Finished()) return;

    bool newMessage = false;
    if (contains(line, "MESSAGE=")) {
        const std::string_view text = after(line, "=");
        display_.message =
            contains(text, "RATIO TEST, 100V MAX (") ? kRatioTestMessage : std::string(text);
        newMessage = true;
        pending_ |= kRunMessageChanged;
    }
    if (contains(line, "DONE")) {
        completeRow();
        flush();
        return;
    }
    if (contains(line, "VOLTAGE TOO HIGH!")) {
        tooHighAt_ = clock_.TickMs();
    } else if (tooHighAt_ && clock_.TickMs() - *tooHighAt_ > kTooHighShownMs) {
        // The warning has been up long enough. A new instruction arriving on this very line
        // stays: clearing it would hide the device's next step from the operator.
        if (!newMessage) {
            display_.message.clear();
            pending_ |= kRunMessageChanged;
        }
        tooHighAt_.reset();
    }
    if (line == "DATA") {
        collecting_ = true;
        flush();
        return;
    }
    if (collecting_) data_.append(line);
    if (contains(line, "SET THE VOLTAGE RANGE SELECTOR")) {
        sendOk();
        flush();
        return;
    }
    if (contains(line, "LOWER CURRENT NOW")) enableOk(false);
    if (contains(line, "TURN VOLTAGE CONTROL UP")) raiseVoltage_ = true;
    if (contains(line, "RATIO TEST,")) enableOk(true);
    if (contains(line, "RATIO=")) {
        display_.ratio = std::string(beforeSpace(after(line, "=")));
        pending_ |= kRunReadingsChanged;
        // A ratio far from the nameplate is worth a look at the wiring; the run goes on.
        setWarning(ratioWarning(display_.ratio, plan_.rows[static_cast<std::size_t>(rowIndex_)]));
    }
    if (contains(line, "POLARITY=")) {
        const std::string_view v = after(line, "=");
        display_.polarity = !v.empty() && v.front() == '+' ? "In Phase" : "Out of Phase";
        pending_ |= kRunReadingsChanged;
    }
    if (contains(line, "I=")) {
        if (raiseVoltage_) {
            enableOk(true);
            raiseVoltage_ = false;
        }
        display_.current = std::string(beforeSpace(after(line, "I=")));
        // The voltage keeps the rest of the line, its unit included.
        display_.voltage = std::string(after(line, "V="));
        pending_ |= kRunReadingsChanged;
    }
    flush();
}

void RunEngine::loseDevice() {
    // A device that is gone would make every read fail at once: the loop would spin for
    // ever. The run stops like an abort, without the "S" nobody could receive, and keeps the
    // rows completed.
    started_ = false;
    aborted_ = true;
    deviceLost_ = true;
    const std::string port = lines_ ? lines_->LinkName() : std::string();
    observer_.Channel().ShowMessage(
        "The device's link" + (port.empty() ? "" : " (" + port + ")") +
        " was lost during the test: the run stops, and the completed tests are "
        "kept");
}

int RunEngine::rowNumber() const {
    const auto index = static_cast<std::size_t>(rowIndex_);
    return repeatMode_ && index < items_.size() ? items_[index] + 1 : rowIndex_ + 1;
}

void RunEngine::completeRow() {
    started_ = false;
    storeRunEntry(record_.deviceBlock, rowIndex_, data_, plan_);
    // A ratio warning stays up while the next tap is wired. Under the next test's header it
    // names the test it is about, or it would read as a wrong nameplate of that one.
    if (!display_.warning.empty()) {
        const PlanTest& row = plan_.rows[static_cast<std::size_t>(rowIndex_)];
        setWarning(cformat("Test #%d %s: ", rowNumber(), tapName(row.nTapConnection + 1).c_str()) +
                   display_.warning);
    }
    ++rowIndex_;
    startRow();
}

RunOutcome RunEngine::Finish(const std::string& savePath) {
    RunOutcome out;
    out.aborted = aborted_;
    out.deviceLost = deviceLost_;
    out.completedRows = aborted_ ? rowIndex_ : rowCount_;
    if (aborted_ && out.completedRows == 0) return out; // nothing to keep

    finishRunRecord(record_, plan_, aborted_, out.completedRows);
    if (!repeatMode_) {
        errno = 0;
        out.saved = record_.save(savePath);
        if (!out.saved) {
            // The caller would otherwise open whatever file of that name an earlier run left.
            out.saveFailed = true;
            std::string message = cformat("Unable to save test file %s", savePath.c_str());
            if (errno != 0) message += ": " + systemErrorText(errno);
            observer_.Channel().ShowMessage(message);
            return out;
        }
        if (autoExport_) autoExport_(record_);
    }
    out.result = RunOutcome::Result::Ok;
    return out;
}

bool RunEngine::StartTest() {
    if (started_ || !running_ || Finished()) return false;
    if (!sender_.Attention()) return false; // the row keeps waiting for another Start Test
    setWarning({});                         // the warning was about the row before
    display_.startEnabled = false;
    display_.abortEnabled = true;
    display_.exitEnabled = false;
    pending_ |= kRunButtonsChanged;
    started_ = true;
    const PlanTest& row = plan_.rows[static_cast<std::size_t>(rowIndex_)];
    // A failed send shows its message; the run goes on as if it had gone out.
    sender_.Send((row.uTestType & kTestExcitation) ? "T" : "t");
    flush();
    return true;
}

void RunEngine::Ok() {
    sendOk();
    flush();
}

void RunEngine::AbortTest() {
    sender_.Send("S");
    started_ = false;
    aborted_ = true;
    if (lines_) lines_->InterruptRead();
}

bool RunEngine::Exit() {
    aborted_ = true;
    if (!running_) return true;
    AbortTest();
    return false;
}

void RunEngine::StopBetweenRows() {
    if (started_) return; // a test under way is stopped by Abort Test, with its "S"
    aborted_ = true;
}

void RunEngine::sendOk() {
    sender_.Send("\r");
    enableOk(false);
}

void RunEngine::setWarning(std::string warning) {
    if (display_.warning == warning) return;
    display_.warning = std::move(warning);
    pending_ |= kRunWarningChanged;
}

void RunEngine::enableOk(bool on) {
    if (display_.okEnabled != on) pending_ |= kRunButtonsChanged;
    const char* prompt = on ? kOkPrompt : "";
    if (display_.prompt != prompt) pending_ |= kRunPromptChanged;
    display_.okEnabled = on;
    display_.prompt = prompt;
}

void RunEngine::flush() {
    if (pending_ == 0) return;
    const unsigned changed = pending_;
    pending_ = 0;
    observer_.Show(display_, changed);
}

} // namespace lumo
