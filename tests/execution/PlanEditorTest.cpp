// The Test Plan dialog offscreen (a plan typed in and saved, the overwrite question, failed
// writes, the tab order) and its commands: Create and Modify Test Plan, and a plan file named
// on the command line.
#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/CommandIds.h"
#include "app/settings/SettingsStore.h"
#include "execution/PlanCommands.h"
#include "execution/dlgTestPlan.h"
#include "records/luTestPlan.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/AppFixture.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

// Form rows of some taps.
constexpr int kRowX1X5 = 0, kRowX1X2 = 3, kRowX3X4 = 8;

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text(QLineEdit* e) {
    return e->text().toStdString();
}

// A plan whose rows stand in the editor's order, with what the editor does not show: burden
// settings, current limits, the winding resistance bit, the bytes 122 and 123.
luTestPlan burdenPlan() {
    luTestPlan p;
    p.company = "Eastgate";
    p.station = "North 2";
    p.nKneeType = 2;
    p.nPlanByte122 = 7;
    p.nPlanByte123 = 60;
    p.nTests = 2;
    PlanTest& a = p.rows[0];
    a.nTapConnection = 3; // X1-X5
    a.uTestType = 7;
    a.nNamePlateNum = 1200;
    a.fNamePlateDen = 5;
    a.fVoltageRange = 500;
    a.fCurrentRange = 2.5;
    a.szTestNote = "BURDEN";
    a.bDoBurdenTest = 1;
    a.fBurdenVA = 12.5;
    a.fCosPhi = 0.8;
    a.fSecCurrent = 5;
    PlanTest& b = p.rows[1];
    b.nTapConnection = 0; // X1-X2
    b.uTestType = 1;
    b.nNamePlateNum = 300;
    b.fNamePlateDen = 5;
    b.fVoltageRange = 200;
    b.szTestNote = "PLAIN";
    return p;
}

class PlanDialog : public ::testing::Test {
  protected:
    void SetUp() override { ensureWidgetApplication(); }

    // A dialog on plan whose file dialog gives the planned answers in turn.
    std::unique_ptr<dlgTestPlan> open(luTestPlan& plan) {
        auto dlg = std::make_unique<dlgTestPlan>(plan, dir.path().string(), ui);
        dlg->chooseSaveFile = [this](const std::string& start) {
            starts.push_back(start);
            std::optional<std::string> a;
            if (!files.empty()) {
                a = files.front();
                files.pop_front();
            }
            return a;
        };
        dlg->show();
        return dlg;
    }

    TempDir dir;
    ScriptedUserInterface ui;
    std::deque<std::optional<std::string>> files;
    std::vector<std::string> starts;
};

TEST_F(PlanDialog, APlanTypedInIsSavedAndReadsBack) {
    luTestPlan plan;
    auto dlg = open(plan);
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Test Plan");
    EXPECT_FALSE(dlg->headerBox(PlanHeaderBox::SerialNumber)->isEnabled());
    EXPECT_FALSE(dlg->headerBox(PlanHeaderBox::Operator)->isEnabled());
    // The headings break where the texts have CR.
    int twoLineHeadings = 0;
    for (QLabel* l : dlg->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Excitation\nVoltage") ||
            l->text() == QStringLiteral("Ratio\nTest"))
            ++twoLineHeadings;
    EXPECT_EQ(twoLineHeadings, 2);

    QTest::keyClicks(dlg->headerBox(PlanHeaderBox::Company), "Northfield Utility");
    QTest::keyClicks(dlg->headerBox(PlanHeaderBox::Station), "Harbor Rd");
    QTest::keyClicks(dlg->headerBox(PlanHeaderBox::Comments), "spare CT");
    dlg->kneeMarker()->setCurrentIndex(2);

    // X1-X2: the excitation test brings its ratio test and opens the nameplate boxes.
    const auto& x1x2 = dlg->row(kRowX1X2);
    EXPECT_FALSE(x1x2.primary->isEnabled());
    x1x2.excitation->click();
    EXPECT_TRUE(x1x2.ratio->isChecked());
    EXPECT_TRUE(x1x2.primary->isEnabled());
    QTest::keyClicks(x1x2.primary, "1200");
    x1x2.secondary->clear();
    QTest::keyClicks(x1x2.secondary, "2.5");
    x1x2.voltage->setCurrentIndex(2); // 1200
    QTest::keyClicks(x1x2.note, "PHASE A");
    // X1-X5, ratio only; it is saved first, being higher up.
    const auto& x1x5 = dlg->row(kRowX1X5);
    x1x5.ratio->click();
    QTest::keyClicks(x1x5.primary, "600");
    // A note on an unchecked row is not part of the plan.
    QTest::keyClicks(dlg->row(kRowX3X4).note, "IGNORED");

    const std::string path = dir.file("typed.plan");
    files = {path};
    dlg->saveButton()->click();
    EXPECT_EQ(starts, std::vector<std::string>{dir.path().string()});
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->savedFile(), path);

    luTestPlan back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.company, "Northfield Utility");
    EXPECT_EQ(back.station, "Harbor Rd");
    EXPECT_EQ(back.comment, "spare CT");
    EXPECT_EQ(back.nKneeType, 3);
    ASSERT_EQ(back.nTests, 2);
    EXPECT_EQ(back.rows[0].nTapConnection, 3);
    EXPECT_EQ(back.rows[0].uTestType, 1);
    EXPECT_DOUBLE_EQ(back.rows[0].nNamePlateNum, 600);
    EXPECT_DOUBLE_EQ(back.rows[0].fNamePlateDen, 5);
    EXPECT_DOUBLE_EQ(back.rows[0].fVoltageRange, 200);
    EXPECT_EQ(back.rows[1].nTapConnection, 0);
    EXPECT_EQ(back.rows[1].uTestType, 5);
    EXPECT_DOUBLE_EQ(back.rows[1].nNamePlateNum, 1200);
    EXPECT_DOUBLE_EQ(back.rows[1].fNamePlateDen, 2.5);
    EXPECT_DOUBLE_EQ(back.rows[1].fVoltageRange, 1200);
    EXPECT_EQ(back.rows[1].szTestNote, "PHASE A");
    // The caller's plan is the one written.
    EXPECT_EQ(plan.nTests, 2);
    EXPECT_EQ(plan.company, "Northfield Utility");
}

TEST_F(PlanDialog, ColumnBoxesActOnEveryRow) {
    luTestPlan plan;
    auto dlg = open(plan);
    dlg->excitationColumn()->click();
    for (int r = 0; r < kPlanFormRows; ++r) {
        EXPECT_TRUE(dlg->row(r).ratio->isChecked()) << r;
        EXPECT_TRUE(dlg->row(r).secondary->isEnabled()) << r;
    }
    dlg->excitationColumn()->click();
    dlg->ratioColumn()->click(); // checks it: every ratio box stays checked
    dlg->ratioColumn()->click(); // clears them all
    for (int r = 0; r < kPlanFormRows; ++r) {
        EXPECT_FALSE(dlg->row(r).ratio->isChecked()) << r;
        EXPECT_FALSE(dlg->row(r).excitation->isChecked()) << r;
        EXPECT_FALSE(dlg->row(r).primary->isEnabled()) << r;
    }
}

// Save asks before replacing a file: No asks for another name, Cancel keeps the dialog open,
// Yes writes. A cancelled file choice keeps it open too.
TEST_F(PlanDialog, OverwriteQuestion) {
    const std::string existing = dir.file("old.plan");
    luTestPlan old = burdenPlan();
    ASSERT_TRUE(old.save(existing));
    const std::string oldBytes = readBytes(existing);

    luTestPlan plan;
    auto dlg = open(plan);
    QTest::keyClicks(dlg->headerBox(PlanHeaderBox::Company), "Replacement");

    files = {std::nullopt};
    dlg->OnSave();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(ui.questions.empty());

    files = {existing, existing};
    ui.answers = {Answer::No, Answer::Cancel};
    dlg->OnSave();
    EXPECT_EQ(starts.size(), 3u); // the cancelled choice, then the one No asked again
    const ScriptedUserInterface::Message q{"LUMO", "Do you want to overwrite file"};
    EXPECT_EQ(ui.questions, (std::vector<ScriptedUserInterface::Message>{q, q}));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(readBytes(existing), oldBytes);
    EXPECT_EQ(plan.company, "");

    files = {existing};
    ui.answers = {Answer::Yes};
    dlg->OnSave();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    luTestPlan back;
    ASSERT_TRUE(back.load(existing));
    EXPECT_EQ(back.company, "Replacement");
    EXPECT_EQ(back.nTests, 0);
}

// A write that fails says what failed and keeps the dialog open with the edits; the next
// Save can still write them.
TEST_F(PlanDialog, FailedWriteKeepsTheDialogOpen) {
    fs::create_directory(dir.path() / "taken.plan");
    struct Case {
        std::string target, reason;
    };
    const Case cases[] = {
        {dir.file("no-such-folder/a.plan"), "No such file or directory"},
        {dir.file("taken.plan"), "Is a directory"},
    };
    luTestPlan plan;
    auto dlg = open(plan);
    QTest::keyClicks(dlg->headerBox(PlanHeaderBox::Company), "Kept");
    dlg->row(kRowX1X2).ratio->click();
    QTest::keyClicks(dlg->row(kRowX1X2).primary, "400");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ui.messages.clear();
        files = {c.target};
        dlg->OnSave();
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, "Unable to save test plan " + c.target + ": " + c.reason);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_NE(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(text(dlg->headerBox(PlanHeaderBox::Company)), "Kept");
        EXPECT_EQ(text(dlg->row(kRowX1X2).primary), "400");
        EXPECT_EQ(plan.nTests, 0);
    }
    const std::string good = dir.file("good.plan");
    files = {good};
    dlg->OnSave();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    luTestPlan back;
    ASSERT_TRUE(back.load(good));
    EXPECT_EQ(back.company, "Kept");
    ASSERT_EQ(back.nTests, 1);
    EXPECT_DOUBLE_EQ(back.rows[0].nNamePlateNum, 400);
}

// A typo in an active row's nameplate is refused, naming the row and the box, before the file
// is even asked for; the dialog stays open with the text as typed.
TEST_F(PlanDialog, ANameplateTypoIsRefusedBeforeTheSave) {
    luTestPlan plan;
    auto dlg = open(plan);
    dlg->row(kRowX1X2).ratio->click();
    const struct {
        const char *primary, *secondary, *message;
    } cases[] = {
        {"1OO", "5", "X1-X2: nameplate primary \"1OO\" is not a number from 0 to 65535"},
        {"600", "five", "X1-X2: nameplate secondary \"five\" is not a number from 0 to 6553.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.primary);
        ui.messages.clear();
        dlg->row(kRowX1X2).primary->setText(c.primary);
        dlg->row(kRowX1X2).secondary->setText(c.secondary);
        files = {dir.file("typo.plan")};
        dlg->OnSave();
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, c.message);
        EXPECT_TRUE(starts.empty()) << "no file asked for";
        EXPECT_NE(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(text(dlg->row(kRowX1X2).primary), c.primary);
    }
    EXPECT_FALSE(fs::exists(dir.file("typo.plan")));
    dlg->row(kRowX1X2).secondary->setText("5");
    dlg->OnSave();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(plan.nTests, 1);
    EXPECT_DOUBLE_EQ(plan.rows[0].nNamePlateNum, 600);
}

// Tab walks down the header boxes as they stand (the left column, then the right one), then
// each tap row left to right and down; boxes that are disabled (serial number, operator,
// nameplates of unchecked rows) are passed over, and the first two say why.
TEST_F(PlanDialog, TabFollowsTheRows) {
    luTestPlan plan;
    plan.nTests = 1;
    plan.rows[0].nTapConnection = 1; // X1-X3, the third row: its nameplate boxes are enabled
    auto dlg = open(plan);
    QApplication::setActiveWindow(dlg.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    auto box = [&](PlanHeaderBox b) -> QWidget* { return dlg->headerBox(b); };
    std::vector<QWidget*> want = {
        box(PlanHeaderBox::Company), box(PlanHeaderBox::Station), box(PlanHeaderBox::Circuit),
        box(PlanHeaderBox::Mfr),     box(PlanHeaderBox::Model),   box(PlanHeaderBox::Comments),
        dlg->kneeMarker(),           dlg->ratioColumn(),          dlg->excitationColumn()};
    for (int r = 0; r < kPlanFormRows; ++r) {
        const auto& c = dlg->row(r);
        if (r == 2) want.insert(want.end(), {c.primary, c.secondary});
        want.insert(want.end(), {c.ratio, c.excitation, c.voltage, c.note});
    }
    want.insert(want.end(), {dlg->cancelButton(), dlg->saveButton()});

    dlg->headerBox(PlanHeaderBox::Company)->setFocus();
    std::vector<QWidget*> got = {QApplication::focusWidget()};
    for (std::size_t i = 1; i < want.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        got.push_back(QApplication::focusWidget());
    }
    auto name = [&](QWidget* w) {
        for (std::size_t k = 0; k < want.size(); ++k)
            if (want[k] == w) return std::to_string(k);
        return std::string(w ? w->metaObject()->className() : "null");
    };
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << "stop " << i << " got " << name(got[i]);

    // Typed text lands in the box after the one filled: Company, Tab, Station.
    dlg->headerBox(PlanHeaderBox::Company)->setFocus();
    QTest::keyClicks(QApplication::focusWidget(), "Eastgate");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "North 2");
    EXPECT_EQ(text(dlg->headerBox(PlanHeaderBox::Company)), "Eastgate");
    EXPECT_EQ(text(dlg->headerBox(PlanHeaderBox::Station)), "North 2");
    EXPECT_EQ(text(dlg->headerBox(PlanHeaderBox::Model)), "");

    EXPECT_EQ(dlg->headerBox(PlanHeaderBox::SerialNumber)->toolTip().toStdString(),
              "A test plan cannot carry the CT's serial number: the test record of each run "
              "holds it");
    EXPECT_EQ(dlg->headerBox(PlanHeaderBox::Operator)->toolTip().toStdString(),
              "A test plan cannot carry the operator: the test record of each run holds it");
}

// The application with the plan commands, its plan folder in a temporary folder.
class PlanEditorApp : public test::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        store.writeString("Settings", "PlanPath", dir.path().string());
        makeApp();
        commands = std::make_unique<PlanCommands>(*app);
        commands->choosePlanFile = [this](const std::string& folder) {
            openFolders.push_back(folder);
            return openAnswer;
        };
        // The dialog as the user sees it, then Save to saveAs (or Cancel when there is none).
        dialogs.answer<dlgTestPlan>([this](dlgTestPlan& dlg) {
            ++planDialogs;
            shownCompany = text(dlg.headerBox(PlanHeaderBox::Company));
            shownTitle = dlg.windowTitle().toStdString();
            dlg.chooseSaveFile = [this](const std::string& start) {
                saveStarts.push_back(start);
                return saveAs;
            };
            if (saveAs) dlg.OnSave();
        });
    }
    void TearDown() override {
        if (app && app->mainFrame()) app->mainFrame()->hide();
        commands.reset();
        AppFixture::TearDown();
    }

    std::unique_ptr<PlanCommands> commands;
    std::optional<std::string> openAnswer, saveAs;
    std::vector<std::string> openFolders, saveStarts;
    std::string shownCompany, shownTitle;
    int planDialogs = 0;
};

TEST_F(PlanEditorApp, CreateAndModifyAreEnabledAndOpenTheEditor) {
    ASSERT_TRUE(app->InitInstance({}));
    EXPECT_TRUE(app->commands().isEnabled(cmd::CreatePlan));
    EXPECT_TRUE(app->commands().isEnabled(cmd::ModifyPlan));
    EXPECT_EQ(app->commands().prompt(cmd::CreatePlan), "Create a new test plan");

    saveAs = dir.file("new.plan");
    app->mainFrame()->OnCommand(cmd::CreatePlan);
    EXPECT_EQ(planDialogs, 1);
    EXPECT_EQ(shownTitle, "Test Plan"); // a new plan has no file yet
    EXPECT_EQ(saveStarts, std::vector<std::string>{dir.path().string()});
    luTestPlan created;
    ASSERT_TRUE(created.load(*saveAs));
    EXPECT_EQ(created.nTests, 0);
    EXPECT_EQ(readBytes(*saveAs).size(), 1036u);

    // Modify: cancelled, then a file that is no plan, then the plan just written.
    app->mainFrame()->OnCommand(cmd::ModifyPlan);
    EXPECT_EQ(planDialogs, 1);
    openAnswer = test::sampleRecordPath();
    app->mainFrame()->OnCommand(cmd::ModifyPlan);
    EXPECT_EQ(planDialogs, 1);
    EXPECT_EQ(ui.messages,
              (std::vector<ScriptedUserInterface::Message>{{"LUMO", "Unable to load test plan"}}));
    EXPECT_EQ(openFolders, (std::vector<std::string>{dir.path().string(), dir.path().string()}));
    openAnswer = std::string(LUMO_SAMPLES_DIR) + "/three-taps.plan";
    saveAs.reset();
    app->mainFrame()->OnCommand(cmd::ModifyPlan);
    EXPECT_EQ(planDialogs, 2);
    EXPECT_EQ(shownCompany, "Northfield Utility");
    EXPECT_EQ(shownTitle, "Test Plan \u2013 three-taps.plan");
}

// Burden settings, current limits and the bits the editor does not show go back as they came.
TEST_F(PlanEditorApp, ModifyOfAPlanWithBurdenRowsSavesThemUnchanged) {
    ASSERT_TRUE(app->InitInstance({}));
    luTestPlan plan = burdenPlan();
    const std::string original = dir.file("burden.plan");
    ASSERT_TRUE(plan.save(original));
    openAnswer = original;
    saveAs = dir.file("again.plan");
    app->mainFrame()->OnCommand(cmd::ModifyPlan);
    ASSERT_EQ(planDialogs, 1);
    EXPECT_EQ(shownCompany, "Eastgate");
    EXPECT_EQ(readBytes(*saveAs), readBytes(original));
}

// `lumo FILE.plan`: the plan opens in the editor over the main window and Save offers the
// same file; an unreadable plan fails the start-up with its message.
TEST_F(PlanEditorApp, APlanFileOnTheCommandLineOpensTheEditor) {
    const std::string file = dir.file("Feeder.PLAN");
    luTestPlan plan = burdenPlan();
    ASSERT_TRUE(plan.save(file));
    const std::string before = readBytes(file);
    saveAs = file;
    ui.answers = {Answer::Yes};
    ASSERT_TRUE(app->InitInstance({file}));
    EXPECT_EQ(planDialogs, 1);
    EXPECT_EQ(shownCompany, "Eastgate");
    EXPECT_EQ(saveStarts, std::vector<std::string>{file});
    EXPECT_EQ(app->document().recordsLoaded, 0);
    EXPECT_TRUE(app->mainFrame()->isVisible());
    EXPECT_EQ(readBytes(file), before);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(PlanEditorApp, AnUnreadablePlanOnTheCommandLineFailsTheStart) {
    const std::string file = dir.file("broken.plan");
    std::ofstream(file, std::ios::binary) << "not a plan";
    EXPECT_FALSE(app->InitInstance({file}));
    EXPECT_EQ(planDialogs, 0);
    EXPECT_EQ(ui.messages,
              (std::vector<ScriptedUserInterface::Message>{{"LUMO", "Unable to load test plan"}}));
}

} // namespace
} // namespace lumo::test
