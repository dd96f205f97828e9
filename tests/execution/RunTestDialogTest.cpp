// The Run Test dialog offscreen, driven through its buttons against the simulator on a
// pseudo-terminal, and the main window's Run Test command around it.
#include "app/COdoDoc.h"
#include "app/CommandIds.h"
#include "execution/dlgRunHeader.h"
#include "execution/dlgRunTest.h"
#include "records/ByteIO.h"
#include "tests/support/AppOnSimulator.h"
#include "tests/support/PlanRows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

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
    // The simulator's second CT measures about 180 : 1 where the plan's X1-X4 says 900/2.5:
    // the warning line shows it (and stays, as no Start Test follows), while the run went on
    // to its end all the same.
    EXPECT_EQ(dlg.warningLabel()->text().toStdString(), "Test #2 X1-X4: Measured 179.74 : 1 "
                                                        "against nameplate 360 : 1 \u2014 check "
                                                        "the tap connection");

    luTest saved;
    ASSERT_TRUE(saved.load(dlg.savePath, RecordSettings{}));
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
    ASSERT_TRUE(saved.load(dlg.savePath, RecordSettings{}));
    ASSERT_EQ(saved.numtests, 1);
    EXPECT_EQ(entryOf(saved, 0), expectedEntry(plan, 0));
    EXPECT_EQ(saved.testnote, "Stopped after 1 of 2 rows");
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

// The command around the dialog: the plan, the question, the CT's serial number and operator,
// and the run's record written into the record folder (not the current folder) and opened.
class RunTestCommandTest : public RunTestDialog {
  protected:
    void SetUp() override {
        RunTestDialog::SetUp();
        ASSERT_TRUE(plan.save(planFile));
        runTestCommand->choosePlanFile = [this](const std::string& folder) {
            folders.push_back(folder);
            return std::optional<std::string>(planFile);
        };
        runTestCommand->askRunHeader = [this](const RunHeaderTexts& proposed) {
            proposals.push_back(proposed);
            return header;
        };
        dialogs.answer<dlgRunTest>([this](dlgRunTest& dlg) {
            ++runDialogs;
            Operator op(dlg);
            return dlg.exec() == QDialog::Accepted;
        });
        app->saveFileDialog = [this](const SaveFileRequest& r) -> std::optional<std::string> {
            saveRequests.push_back(r);
            if (saveAnswers.empty()) return std::nullopt;
            auto a = saveAnswers.front();
            saveAnswers.erase(saveAnswers.begin());
            return a;
        };
        // The record folder is not the current folder (a plan retrieval may have moved it).
        fs::create_directory(elsewhere);
        fs::current_path(elsewhere);
    }

    std::string planFile = dir.file("two.plan");
    std::string elsewhere = dir.file("plans");
    std::vector<std::string> folders;
    std::vector<RunHeaderTexts> proposals;
    std::optional<RunHeaderTexts> header = RunHeaderTexts{"CT-4471", "R. Vance"};
    int runDialogs = 0;
    std::vector<SaveFileRequest> saveRequests;
    std::vector<std::optional<std::string>> saveAnswers;
};

TEST_F(RunTestCommandTest, AsksForThePlanAndTheCtThenOpensTheRecordFromTheRecordFolder) {
    std::ofstream(dir.file("broken.plan")) << "not a plan";
    runTestCommand->choosePlanFile = [&](const std::string& folder) {
        folders.push_back(folder);
        return std::optional<std::string>(folders.size() == 1 ? dir.file("broken.plan") : planFile);
    };
    ASSERT_TRUE(app->commands().isEnabled(cmd::RunTest));
    app->commands().run(cmd::RunTest);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Unable to load test plan file");
    EXPECT_TRUE(ui.questions.empty());

    ui.answers = {Answer::No, Answer::Yes, Answer::Yes};
    app->commands().run(cmd::RunTest); // No: nothing runs
    EXPECT_EQ(runDialogs, 0);
    header.reset(); // the CT prompt cancelled: nothing runs either
    app->commands().run(cmd::RunTest);
    EXPECT_EQ(runDialogs, 0);
    header = RunHeaderTexts{"CT-4471", "R. Vance"};
    app->commands().run(cmd::RunTest);
    EXPECT_EQ(runDialogs, 1);
    ASSERT_EQ(ui.questions.size(), 3u);
    EXPECT_EQ(ui.questions[0].text, "Run Test Plan two.plan ?");
    EXPECT_EQ(folders, std::vector<std::string>(4, app->appInfo.planPath));

    // The record of the run, in the record folder, is the document now, with the CT's serial
    // number and operator in its header.
    const COdoDoc& doc = app->document();
    EXPECT_EQ(doc.recordsLoaded, 1);
    EXPECT_EQ(doc.GetPathName(), dir.file("RunTest.tst-lumo"));
    EXPECT_FALSE(fs::exists(fs::path(elsewhere) / "RunTest.tst-lumo"));
    EXPECT_EQ(doc.records[0].numtests, 2);
    EXPECT_EQ(doc.records[0].serialnumber, "CT-4471");
    EXPECT_EQ(doc.records[0].operatorname, "R. Vance");
    EXPECT_EQ(doc.records[0].company, "Northgrid Utilities");
    EXPECT_TRUE(doc.isTemporaryRecord());
    // The first prompt had nothing to offer; the next one offers the last run's texts.
    ASSERT_EQ(proposals.size(), 2u);
    EXPECT_EQ(proposals[0].serialnumber, "");
    EXPECT_EQ(lastRunHeader(store).serialnumber, "CT-4471");
    EXPECT_EQ(lastRunHeader(store).operatorname, "R. Vance");
}

// A second run would write over the first run's record while it is shown and has no name of
// its own: the question of a changed record comes first, and Cancel starts nothing.
TEST_F(RunTestCommandTest, ASecondRunAsksAboutTheFirstRunsRecord) {
    ui.answers = {Answer::Yes};
    app->commands().run(cmd::RunTest);
    ASSERT_EQ(runDialogs, 1);
    const luTest first = app->document().records[0];

    ui.answers = {Answer::Yes, Answer::Cancel};
    app->commands().run(cmd::RunTest);
    EXPECT_EQ(runDialogs, 1) << "Cancel starts no run";
    ASSERT_EQ(ui.questions.size(), 3u);
    EXPECT_EQ(ui.questions[2].text, "Save changes to RunTest.tst-lumo?");
    EXPECT_TRUE(saveRequests.empty());

    // Yes: the first run is saved under a name of its own before the second one starts.
    saveAnswers = {dir.file("feeder-a.test")};
    ui.answers = {Answer::Yes, Answer::Yes};
    app->commands().run(cmd::RunTest);
    EXPECT_EQ(runDialogs, 2);
    ASSERT_EQ(saveRequests.size(), 1u);
    EXPECT_EQ(saveRequests[0].defaultExtension, ".test");
    luTest kept;
    ASSERT_TRUE(kept.load(dir.file("feeder-a.test"), RecordSettings{}));
    EXPECT_EQ(kept.deviceBlock, first.deviceBlock);
    EXPECT_EQ(app->document().GetPathName(), dir.file("RunTest.tst-lumo"));

    // No: the shown run is given up and the third run goes ahead.
    ui.answers = {Answer::Yes, Answer::No};
    app->commands().run(cmd::RunTest);
    EXPECT_EQ(runDialogs, 3);
    EXPECT_EQ(saveRequests.size(), 1u);
}

// The CT prompt works in UTF-8: what is typed reaches the record in the code page and is
// offered again as typed, and a character the code page cannot hold keeps the prompt open
// with a message naming the box.
TEST_F(RunTestCommandTest, TheCtPromptIsUtf8AndTheRecordKeepsTheCodePage) {
    header = RunHeaderTexts{"CT-\xC3\x84"
                            "2",
                            "J. M\xC3\xBCller"};
    ui.answers = {Answer::Yes};
    app->commands().run(cmd::RunTest);
    ASSERT_EQ(runDialogs, 1);
    const luTest& record = app->document().records[0];
    EXPECT_EQ(record.serialnumber, "CT-\xC4"
                                   "2");
    EXPECT_EQ(record.operatorname, "J. M\xFCller");

    const std::size_t before = ui.messages.size();
    dlgRunHeader prompt(lastRunHeader(store), ui);
    EXPECT_EQ(prompt.serialBox()->text().toStdString(), "CT-\xC3\x84"
                                                        "2");
    EXPECT_EQ(prompt.operatorBox()->text().toStdString(), "J. M\xC3\xBCller");
    prompt.operatorBox()->setText("\xE2\x9C\x93");
    prompt.okButton()->click();
    EXPECT_NE(prompt.result(), QDialog::Accepted);
    ASSERT_EQ(ui.messages.size(), before + 1);
    EXPECT_EQ(ui.messages.back().text,
              "Operator has a character the device cannot store: \"\xE2\x9C\x93\"");
    prompt.operatorBox()->setText("\xC3\x89mile");
    prompt.okButton()->click();
    EXPECT_EQ(prompt.result(), QDialog::Accepted);
}

// A record folder the run cannot write into: the measured record stays shown, unsaved (the
// caption says so), and Save As is offered at once.
TEST_F(RunTestCommandTest, ARunIntoAFolderItCannotWriteKeepsItsRecord) {
    const std::string folder = dir.file("read-only");
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    // Where permissions do not stop the writer (a superuser), a file in the folder's way does.
    const bool permissionsHold = ::access(folder.c_str(), W_OK) != 0;
    app->appInfo.filePath = permissionsHold ? folder : dir.file("two.plan");
    ui.answers = {Answer::Yes};
    app->commands().run(cmd::RunTest); // Save As cancelled
    EXPECT_EQ(runDialogs, 1);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages[0].text.rfind("Unable to save test file ", 0), 0u);
    COdoDoc& doc = app->document();
    EXPECT_EQ(doc.recordsLoaded, 1);
    EXPECT_EQ(doc.records[0].numtests, 2);
    EXPECT_TRUE(doc.isUnsavedRecord());
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(frame().windowTitle().toStdString(), "RunTest.tst-lumo* (not saved) \u2013 LUMO");
    ASSERT_EQ(saveRequests.size(), 1u);
    EXPECT_EQ(saveRequests[0].defaultExtension, ".tst-lumo");

    // Leaving it asks as for any changed record; Save As then keeps it.
    ui.answers = {Answer::Cancel};
    EXPECT_FALSE(doc.OnNewDocument());
    EXPECT_EQ(doc.recordsLoaded, 1);
    saveAnswers = {dir.file("kept.tst-lumo")};
    frame().OnCommand(cmd::SaveAs);
    luTest kept;
    ASSERT_TRUE(kept.load(dir.file("kept.tst-lumo"), RecordSettings{}));
    EXPECT_EQ(kept.deviceBlock, doc.records[0].deviceBlock);
    EXPECT_FALSE(doc.isUnsavedRecord());
    EXPECT_EQ(frame().windowTitle().toStdString(), "kept.tst-lumo \u2013 LUMO");
    fs::permissions(folder, fs::perms::owner_all);
}

} // namespace
} // namespace lumo::test
