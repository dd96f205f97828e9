#pragma once
// The Run Test dialog: runs a test plan from the PC, one row (tap connection) after another,
// over the run engine. It shows the engine's display (the test in progress, the device's
// message with the Ok prompt below it, the four readings) and turns the four buttons into the
// engine's Start Test, Ok, Abort Test and Exit. The run starts 250 ms after the dialog is set
// up, inside that timer's tick, and the dialog closes itself when the run ends: OK when the
// record was built (and, outside repeat mode, saved), cancel otherwise.
//
// The record editor runs it in repeat mode: it passes a plan of the taps to test again and,
// for each row, the record test it replaces; the header shows that test's number, nothing is
// saved, and the caller takes the test entries from Record() after OK.

#include "execution/RunEngine.h"

#include <QDialog>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class QEventLoop;
class QLabel;
class QPushButton;
class QTimer;

namespace lumo {

class DeviceRunLink;
class ZedDevice;

class dlgRunTest : public QDialog, private RunObserver {
  public:
    // Runs plan (owned by the caller, must outlive the dialog) on the device.
    dlgRunTest(const luTestPlan& plan, ZedDevice& zed, QWidget* parent = nullptr);
    // Runs plan over any sender and line source (not owned), telling channel; clock defaults
    // to the system's. The device's form speaks to the device's channel.
    dlgRunTest(const luTestPlan& plan, RunSender& sender, RunLineSource& lines,
               UserInterface& channel, QWidget* parent = nullptr, RunClock* clock = nullptr);
    ~dlgRunTest() override;

    // Repeat mode, before the dialog is shown: items[r] is the index of the record test that
    // plan row r replaces.
    void SetRepeatMode(std::vector<int> items);
    bool RepeatMode() const { return engine_->RepeatMode(); }
    // Where the finished record is written outside repeat mode ("RunTest.tst-lumo" in the
    // current folder unless changed before the dialog is shown).
    std::string savePath = kRunTestFile;
    // The settings the record is built with, and what runs after it was saved (the
    // application's automatic export). Set before the dialog is shown.
    RecordSettings recordSettings;
    AutoExportCallback autoExport;

    // After the dialog: the record built (its tests are the completed rows, decoded) and how
    // the run ended.
    const luTest& Record() const { return engine_->Record(); }
    const RunOutcome& Outcome() const { return outcome_; }

    // The buttons.
    void OnStartTest();
    void OnOk();
    void OnAbortTest();
    void OnExit();

    QPushButton* startButton() const { return start_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* abortButton() const { return abort_; }
    QPushButton* exitButton() const { return exit_; }
    QLabel* headerLabel() const { return header_; }
    QLabel* messageLabel() const { return message_; }
    QLabel* promptLabel() const { return prompt_; }
    QLabel* voltageField() const { return voltage_; }
    QLabel* currentField() const { return current_; }
    QLabel* ratioField() const { return ratio_; }
    QLabel* polarityField() const { return polarity_; }
    // The ratio check's warning line.
    QLabel* warningLabel() const { return warning_; }
    // How many times the readings were put on the screen (at most 25 a second).
    int readingsShown() const { return readingsShown_; }

  protected:
    // Enter and Escape never end a run: an operator's key press must not stop a test half
    // way. The title bar's close button acts as Exit.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    dlgRunTest(const luTestPlan& plan, QWidget* parent);
    void build(RunSender& sender, RunClock* clock);
    void runProcedure();
    void showReadings();
    void wakeRun();

    // RunObserver
    void Show(const RunDisplay& display, unsigned changed) override;
    void Pump() override;
    void WaitForOperator(int maxMs) override;
    UserInterface& Channel() override { return *channel_; }
    UserInterface* channel_ = nullptr;

    const luTestPlan& plan_;
    std::unique_ptr<DeviceRunLink> ownedLink_;
    RunLineSource* lines_ = nullptr;
    std::unique_ptr<RunEngine> engine_;
    RunOutcome outcome_;
    bool running_ = false;

    QLabel *header_, *message_, *prompt_, *warning_;
    QLabel *voltage_, *current_, *ratio_, *polarity_;
    QPushButton *start_, *ok_, *abort_, *exit_;
    QTimer* startTimer_;
    // Readings that came faster than the screen shows them wait for this timer.
    QTimer* readingsTimer_;
    std::chrono::steady_clock::time_point lastReadings_{};
    int readingsShown_ = 0;
    QEventLoop* waitLoop_ = nullptr; // while the run waits for the operator
};

} // namespace lumo
