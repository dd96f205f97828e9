#pragma once
// RunEngine: runs a test plan from the PC, one plan row (tap connection) after another. It
// reads the device's lines, works out what the operator must see (header, message, prompt,
// the four readings, which buttons are enabled), answers the device where the protocol asks
// for it, and builds the test record from the data each row sends. It knows no window and no
// terminal: the Run Test dialog and `lumo-cli device run-test` are views of it.
//
// Everything runs on one thread. The run loop (Run) calls the observer's Pump and
// WaitForOperator hooks between reads; the button methods (StartTest, Ok, AbortTest, Exit)
// may be called from inside those hooks, or from the line source's wait, and take effect
// at the loop's next pass.

#include "execution/RunRecord.h"
#include "records/AutoExportCallback.h"
#include "records/RecordSettings.h"
#include "records/luTest.h"
#include "records/luTestPlan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

class UserInterface;

// The record a run writes in the current folder unless told otherwise.
inline constexpr const char* kRunTestFile = "RunTest.tst-lumo";

// What the operator sees. Texts are the system's own: a "\r" starts a new line, and the type
// text "Ratio && Excitation" doubles its ampersand as a dialog label wants it.
struct RunDisplay {
    std::string header;  // "Test #: 1 X1-X5\rType: Ratio && Excitation"
    std::string message; // the device's instruction
    std::string prompt;  // "\rClick \"Ok\" to continue" while Ok is enabled, else empty
    std::string voltage, current, ratio, polarity;
    // The ratio check of the row's latest ratio reading ("Measured 239.5 : 1 against
    // nameplate 120 : 1 — check the tap connection"); empty while the ratio agrees. It stays
    // until the next Start Test, so the operator reads it while wiring the next tap.
    std::string warning;
    bool startEnabled = true;
    bool okEnabled = true;
    bool abortEnabled = false;
    bool exitEnabled = true;
};

// Which parts of the display a notification changed (bits of RunObserver::Show).
enum RunChange : unsigned {
    kRunHeaderChanged = 1,
    kRunMessageChanged = 2,
    kRunPromptChanged = 4,
    kRunReadingsChanged = 8, // voltage, current, ratio or polarity
    kRunButtonsChanged = 16,
    kRunWarningChanged = 32,
};

// The operator's side: shows the display and keeps the user interface alive during the run.
class RunObserver {
  public:
    virtual ~RunObserver() = default;
    // The display after a change; `changed` holds RunChange bits. A MESSAGE= line reports
    // kRunMessageChanged even when the text repeats, so a terminal prints every message.
    virtual void Show(const RunDisplay& display, unsigned changed) = 0;
    // Dispatches pending events before every read (the dialog: PumpMessages).
    virtual void Pump() {}
    // No test is under way: wait for the operator (Start Test, Abort Test, Exit) for up to
    // maxMs without spinning. The default sleeps.
    virtual void WaitForOperator(int maxMs);
    // The channel the run tells the user through (a lost link, a record it could not save):
    // the dialog's, or the command line's console.
    virtual UserInterface& Channel() = 0;
};

// The bytes the buttons send. The dialog and the command line pass them to ZedDevice
// (DeviceRunLink); tests record them.
class RunSender {
  public:
    virtual ~RunSender() = default;
    // The attention exchange before a test starts; shows its own messages on failure.
    virtual bool Attention() = 0;
    // Sends the bytes; a failure shows its own message ("Can't send data to device").
    virtual bool Send(std::string_view bytes) = 0;
};

// The device's lines during a test.
class RunLineSource {
  public:
    virtual ~RunLineSource() = default;
    // One line, line end removed, waiting up to the link's default time-out. False on a
    // time-out; the run then goes on waiting.
    virtual bool ReadLine(std::string& line) = 0;
    // Called by Abort Test while the run loop reads: a read under way may end early.
    virtual void InterruptRead() {}
    // True when the last ReadLine failed because the device is gone (its link hung up or its
    // reads fail), not for want of a line in time: the run cannot go on.
    virtual bool LinkLost() { return false; }
    // The port the lines come from, for the message when it is lost ("/dev/ttyUSB0", "USB");
    // empty where there is none to name.
    virtual std::string LinkName() const { return {}; }
};

// Time for the run: a millisecond tick (wraps at 32 bits like TickCount) and the local
// date and time. Tests inject a clock they move by hand.
class RunClock {
  public:
    virtual ~RunClock() = default;
    virtual std::uint32_t TickMs() = 0;
    virtual RunDateTime Now() = 0;
};

// TickCount() and the local time zone.
RunClock& systemRunClock();

// How a run ended. result: Ok when the dialog should end with OK: every row done (a plan
// without rows included) or at least one row done before an abort, and the record saved
// (in repeat mode it is not saved and need not be). Otherwise Cancel.
struct RunOutcome {
    enum class Result { Ok, Cancel };
    Result result = Result::Cancel;
    int completedRows = 0;
    bool aborted = false;    // stopped by Abort Test or Exit, or because the device was lost
    bool deviceLost = false; // the device's link hung up during a test
    bool saved = false;      // the record file was written
    bool saveFailed = false; // writing it failed (the user was told)
};

class RunEngine {
  public:
    // plan: owned by the caller, must outlive the engine. clock defaults to the system's.
    RunEngine(const luTestPlan& plan, RunSender& sender, RunObserver& observer,
              RunClock* clock = nullptr);

    // Repeat mode (the record editor's Repeat Tests): row r's header shows items[r] + 1 (the
    // record test it replaces) and the finished record is not saved.
    void SetRepeatMode(std::vector<int> items);
    // Before Begin: the settings the record is built and decoded with (those of an empty
    // profile unless set), and what runs after the record was saved (the application's
    // automatic export; nothing unless set).
    void SetRecordSettings(RecordSettings settings) { settings_ = std::move(settings); }
    void SetAutoExport(AutoExportCallback callback) { autoExport_ = std::move(callback); }

    // The whole run: Begin, then until every row is done or the run is aborted: Pump, wait
    // for the operator while no test is under way, otherwise read one line and HandleLine;
    // then Finish(savePath).
    RunOutcome Run(RunLineSource& lines, const std::string& savePath = kRunTestFile);

    // The steps of Run, for callers that read lines themselves and for tests.
    // Begin: sets running, writes the record's header and shows the first row.
    void Begin();
    // Evaluates one device line; a "DONE" completes the row and shows the next one.
    void HandleLine(std::string_view line);
    // True when every row is done or the run was aborted.
    bool Finished() const;
    // Builds the record from what arrived; saves it unless in repeat mode or nothing
    // completed.
    RunOutcome Finish(const std::string& savePath = kRunTestFile);

    // Buttons. StartTest: ignored while a test is under way, before Begin and after the last
    // row; otherwise the attention exchange and "T" (excitation row) or "t". True when a test
    // was started.
    bool StartTest();
    // Sends "\r" and disables Ok.
    void Ok();
    // Sends "S"; the run stops at the loop's next pass, keeping the completed rows.
    void AbortTest();
    // Before the run has begun: true, the caller closes at once with cancel. Afterwards it
    // acts as Abort Test and returns false.
    bool Exit();
    // Ends the run between rows without a word to the device: for a caller whose device did
    // not answer the row's attention, where an "S" would only fail, and say so, again.
    void StopBetweenRows();

    const RunDisplay& Display() const { return display_; }
    const luTest& Record() const { return record_; }
    int RowIndex() const { return rowIndex_; }
    int RowCount() const { return rowCount_; }
    bool Started() const { return started_; }
    bool Aborted() const { return aborted_; }
    bool Running() const { return running_; }
    bool RepeatMode() const { return repeatMode_; }

  private:
    void startRow();
    void completeRow();
    // The number the header gives the row under way: its place in the plan, or in repeat
    // mode the test it repeats.
    int rowNumber() const;
    void loseDevice();
    void enableOk(bool on);
    void setWarning(std::string warning);
    void sendOk();
    void flush();

    const luTestPlan& plan_;
    RunSender& sender_;
    RunObserver& observer_;
    RunClock& clock_;
    RecordSettings settings_;
    AutoExportCallback autoExport_;
    luTest record_;
    RunDisplay display_;
    int rowCount_ = 0;
    int rowIndex_ = 0;
    bool started_ = false;
    bool aborted_ = false;
    bool running_ = false;
    bool repeatMode_ = false;
    bool deviceLost_ = false;
    std::vector<int> items_;
    // Per row: data collection, the collected hex, a requested voltage raise, the time
    // "VOLTAGE TOO HIGH!" arrived.
    bool collecting_ = false;
    std::string data_;
    bool raiseVoltage_ = false;
    std::optional<std::uint32_t> tooHighAt_;
    unsigned pending_ = 0;           // changes not yet shown
    RunLineSource* lines_ = nullptr; // while Run reads
};

} // namespace lumo
