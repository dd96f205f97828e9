// The Run Test dialog offscreen, driven through its buttons against the simulator on a
// pseudo-terminal, and the main window's Run Test command around it.
#include "app/COdoDoc.h"
#include "app/CommandIds.h"
#include "execution/dlgRunTest.h"
#include "records/ByteIO.h"
#include "tests/support/AppOnSimulator.h"
#include "tests/support/PlanRows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

// X1-X5 1200/5 ratio and excitation at 500 V, then X1-X4 900/2.5 ratio only; IEEE 45.
luTestPlan twoRowPlan() {
    luTestPlan p;
    p.nPlanType = 2;
    p.nKneeType = 2;
    p.nTests = 2;
    p.company = "Northgrid Utilities";
    p.rows[0] = planRow(3, kTestRatio | kTestExcitation, 1200, 5.0, 500);
    p.rows[1] = planRow(2, kTestRatio, 900, 2.5, 0);
    p.encode(p.image);
    return p;
}

// Plays the operator on a timer while the dialog runs: Start Test whenever it is enabled,
// Ok whenever the prompt asks for it, and a hook that may press something else.
class Operator {
  public:
    explicit Operator(dlgRunTest& dlg) : dlg_(dlg) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { act(); });
        timer_.start(10);
    }
    std::function<bool()> before; // true: the hook acted, nothing else this tick
    std::vector<std::string> headers;

  private:
    void act() {
        if (!dlg_.isVisible()) return;
        const std::string header = dlg_.headerLabel()->text().toStdString();
        if (!header.empty() && (headers.empty() || headers.back() != header))
            headers.push_back(header);
        if (before && before()) return;
        if (dlg_.startButton()->isEnabled()) dlg_.startButton()->click();
        // Ok once the prompt has been up a while, as a person reads it: the readings that
        // came with it are on the screen by then (they repaint at most every 40 ms).
        const bool prompted = dlg_.okButton()->isEnabled() && !dlg_.promptLabel()->text().isEmpty();
        if (!prompted) {
            promptSince_.invalidate();
        } else if (!promptSince_.isValid()) {
            promptSince_.start();
        } else if (promptSince_.elapsed() >= 60) {
            promptSince_.invalidate();
            dlg_.okButton()->click();
        }
    }
    dlgRunTest& dlg_;
    QTimer timer_;
    QElapsedTimer promptSince_;
};

class RunTestDialog : public AppOnSimulator {
  protected:
    void SetUp() override {
        AppOnSimulator::SetUp();
        // The run waits for the device in the transport, which dispatches window messages
        // through the user-interface seam.
        ui.onPump = [] { QCoreApplication::processEvents(); };
    }

    // The simulator's entry k with the plan's nameplate and knee type, as a run stores it.
    std::vector<std::uint8_t> expectedEntry(const luTestPlan& plan, int k) {
        const auto sent = engine.PcTestEntries();
        EXPECT_GT(sent.size(), static_cast<std::size_t>(k));
        std::vector<std::uint8_t> e(sent[static_cast<std::size_t>(k)].begin(),
                                    sent[static_cast<std::size_t>(k)].end());
        const PlanTest& r = plan.rows[static_cast<std::size_t>(k)];
        writeU16(e, 142, static_cast<std::uint16_t>(r.nNamePlateNum));
        writeU16(e, 144, static_cast<std::uint16_t>(r.fNamePlateDen * 10));
        e[146] = static_cast<std::uint8_t>(plan.nKneeType);
        return e;
    }
    std::vector<std::uint8_t> entryOf(const luTest& r, int k) {
        const auto from = r.deviceBlock.begin() + static_cast<long>(kTestEntryBase) +
                          static_cast<long>(kTestEntrySize) * k;
        return {from, from + static_cast<long>(kTestEntrySize)};
    }

    luTestPlan plan = twoRowPlan();
};

TEST_F(RunTestDialog, TwoRowPlanRunThroughTheButtons) {
    sim::PcTestOptions options;
    options.voltageTooHigh = true;
    options.extraDataBytes = 20;
    engine.SetPcTestOptions(options);
    dlgRunTest dlg(plan, zed(), &frame());
    dlg.savePath = dir.file("RunTest.tst-lumo");

    EXPECT_EQ(dlg.windowTitle(), "Run Test");
    EXPECT_EQ(dlg.font().family(), "Arial Black");
    EXPECT_EQ(dlg.headerLabel()->palette().color(QPalette::Window), QColor(255, 255, 0));
    EXPECT_EQ(dlg.messageLabel()->palette().color(QPalette::Window), QColor(255, 255, 0));
    EXPECT_EQ(dlg.promptLabel()->palette().color(QPalette::Window), QColor(255, 255, 0));
    for (QLabel* f :
         {dlg.voltageField(), dlg.currentField(), dlg.ratioField(), dlg.polarityField()})
        EXPECT_EQ(f->palette().color(QPalette::Window), QColor(253, 192, 124));
    EXPECT_FALSE(dlg.abortButton()->isEnabled());
    EXPECT_TRUE(dlg.exitButton()->isEnabled());

    Operator op(dlg);
    bool keysTried = false;
    bool sawTestButtons = false;
    std::string firstMessage;
    std::vector<std::string> polarity;
    op.before = [&] {
        if (firstMessage.empty()) firstMessage = dlg.messageLabel()->text().toStdString();
        const std::string p = dlg.polarityField()->text().toStdString();
        if (!p.empty() && (polarity.empty() || polarity.back() != p)) polarity.push_back(p);
        if (!dlg.startButton()->isEnabled()) {
            // Under way: only Abort Test can stop it; Exit is off for the rest of the run.
            sawTestButtons = true;
            EXPECT_TRUE(dlg.abortButton()->isEnabled());
            EXPECT_FALSE(dlg.exitButton()->isEnabled());
        }
        if (!keysTried && dlg.startButton()->isEnabled() && !dlg.headerLabel()->text().isEmpty()) {
            // Enter and Escape end nothing, and press no button.
            keysTried = true;
            for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QApplication::sendEvent(&dlg, &press);
            }
            return true;
        }
        return false;
    };
    ASSERT_EQ(dlg.exec(), QDialog::Accepted);

    EXPECT_TRUE(keysTried);
    EXPECT_TRUE(sawTestButtons);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
    EXPECT_EQ(engine.CommandLog(), "BTBt") << "the keys sent nothing";
    EXPECT_EQ(op.headers, (std::vector<std::string>{"Test #: 1 X1-X5\nType: Ratio & Excitation",
                                                    "Test #: 2 X1-X4\nType: Ratio Only"}));
    EXPECT_EQ(firstMessage, "Set test voltage range to 500V\n\nClick \"Start Test\" to begin");
    // The first CT's polarity is up while the operator reads the prompts that follow it.
    ASSERT_FALSE(polarity.empty());
    EXPECT_EQ(polarity.front(), "In Phase");
    EXPECT_EQ(dlg.Outcome().completedRows, 2);
    EXPECT_GT(dlg.readingsShown(), 0);

    luTest saved;
    ASSERT_TRUE(saved.load(dlg.savePath, false));
    ASSERT_EQ(saved.numtests, 2);
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(entryOf(saved, k), expectedEntry(plan, k)) << "test " << k;
}

TEST_F(RunTestDialog, AbortDuringTheSecondRowKeepsTheFirstTest) {
    engine.SetReplyOverride('t', ""); // the second row's test stays under way until stopped
    dlgRunTest dlg(plan, zed(), &frame());
    dlg.savePath = dir.file("RunTest.tst-lumo");
    Operator op(dlg);
    op.before = [&] {
        if (dlg.headerLabel()->text().startsWith("Test #: 2") && !dlg.startButton()->isEnabled()) {
            dlg.abortButton()->click();
            return true;
        }
        return false;
    };
    ASSERT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_TRUE(dlg.Outcome().aborted);
    EXPECT_EQ(dlg.Outcome().completedRows, 1);
    EXPECT_EQ(engine.CommandLog(), "BTBtS");
    luTest saved;
    ASSERT_TRUE(saved.load(dlg.savePath, false));
    ASSERT_EQ(saved.numtests, 1);
    EXPECT_EQ(entryOf(saved, 0), expectedEntry(plan, 0));
}

TEST_F(RunTestDialog, ExitBeforeTheRunBeginsCancelsAndSendsNothing) {
    dlgRunTest dlg(plan, zed(), &frame());
    dlg.savePath = dir.file("RunTest.tst-lumo");
    QTimer::singleShot(0, &dlg, [&] { dlg.exitButton()->click(); });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_EQ(engine.CommandLog(), "");
    EXPECT_FALSE(fs::exists(dlg.savePath));
}

// Repeat mode: the header numbers rows by the record tests they replace; nothing is saved,
// the caller takes the entries from the dialog's record.
TEST_F(RunTestDialog, RepeatModeNumbersByItemAndDoesNotSave) {
    dlgRunTest dlg(plan, zed(), &frame());
    dlg.SetRepeatMode({4, 0});
    dlg.savePath = dir.file("RunTest.tst-lumo");
    Operator op(dlg);
    ASSERT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_TRUE(dlg.RepeatMode());
    EXPECT_EQ(op.headers.front(), "Test #: 5 X1-X5\nType: Ratio & Excitation");
    EXPECT_EQ(op.headers.back(), "Test #: 1 X1-X4\nType: Ratio Only");
    EXPECT_FALSE(fs::exists(dlg.savePath));
    EXPECT_EQ(dlg.Record().numtests, 2);
    EXPECT_EQ(entryOf(dlg.Record(), 1), expectedEntry(plan, 1));
}

TEST_F(RunTestDialog, CommandAsksForThePlanAndOpensTheRecord) {
    const std::string planFile = dir.file("two.plan");
    ASSERT_TRUE(plan.save(planFile));
    std::ofstream(dir.file("broken.plan")) << "not a plan";
    std::vector<std::string> folders;
    std::vector<std::string> choices = {dir.file("broken.plan"), planFile, planFile};
    runTestCommand->choosePlanFile = [&](const std::string& folder) {
        folders.push_back(folder);
        const std::string f = choices.front();
        choices.erase(choices.begin());
        return std::optional<std::string>(f);
    };
    int dialogs = 0;
    runTestCommand->runDialog = [&](dlgRunTest& dlg) {
        ++dialogs;
        Operator op(dlg);
        return dlg.exec() == QDialog::Accepted;
    };
    ASSERT_TRUE(app->commands().isEnabled(cmd::RunTest));

    app->commands().run(cmd::RunTest);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Unable to load test plan file");
    EXPECT_TRUE(ui.questions.empty());

    ui.answers = {Answer::No, Answer::Yes};
    app->commands().run(cmd::RunTest); // No: nothing runs
    EXPECT_EQ(dialogs, 0);
    app->commands().run(cmd::RunTest);
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(ui.questions.size(), 2u);
    EXPECT_EQ(ui.questions[0].text, "Run Test Plan two.plan ?");
    EXPECT_EQ(folders, std::vector<std::string>(3, app->appInfo.planPath));

    // The record of the run, in the record folder, is the document now.
    const COdoDoc& doc = app->document();
    EXPECT_EQ(doc.recordsLoaded, 1);
    EXPECT_EQ(doc.GetPathName(), (fs::current_path() / "RunTest.tst-lumo").string());
    EXPECT_EQ(doc.records[0].numtests, 2);
    EXPECT_TRUE(doc.isTemporaryRecord());
}

} // namespace
} // namespace lumo::test
