// The main window's plan transfer commands against the simulator: a plan file goes to a slot
// the user picks, and chosen slots come back as plan files.
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "execution/CXferDlg.h"
#include "execution/dlgPlanDir.h"
#include "records/luTestPlan.h"
#include "tests/support/AppOnSimulator.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

// Builds a small plan whose type and company are the caller's choice. The type has to suit the
// connected device: kModelM400X goes through here, while kModelM400 is refused. The company tells
// one plan from another when images are compared.
luTestPlan makePlan(int type, const std::string& company) {
    luTestPlan plan;
    plan.nPlanType = type;
    plan.nKneeType = 1;
    plan.company = company;
    plan.station = "STATION 7";
    plan.circuit = "CKT 12";
    plan.nTests = 1;
    return plan;
}

// The plan as a slot holds it. encode fills a buffer of the largest size, and only the first
// imageSize() bytes are kept, so comparing with a slot's content checks the length as well as the
// bytes.
std::vector<std::uint8_t> imageOf(const luTestPlan& plan) {
    std::array<std::uint8_t, kPlanImageMax> img{};
    plan.encode(img);
    return {img.begin(), img.begin() + static_cast<std::ptrdiff_t>(plan.imageSize())};
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PlanTransferCommand : public AppOnSimulator {
  protected:
    void SetUp() override {
        AppOnSimulator::SetUp();
        // Slots count from 1 and list rows from 0. In a list of all slots these two plans stand in
        // rows 4 and 11; in a list of filled slots only, in rows 0 and 1.
        engine.SetPlan(5, imageOf(makePlan(kModelM400X, "FIVE CO")));
        engine.SetPlan(12, imageOf(makePlan(kModelM400X, "TWELVE CO")));
        folder = (dir.path() / "plans").string();
        fs::create_directories(folder);
        // planFile is read when the command asks, not when this is set up, so a test can change
        // the answer between two commands.
        commands->choosePlanFile = [this](const std::string& start) {
            askedFolders.push_back(start);
            return planFile;
        };
    }

    // Takes a copy, so the caller's plan stays as it was built for later comparison. The check is
    // EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
    std::string writePlanFile(luTestPlan plan, const std::string& name) {
        const std::string path = (fs::path(folder) / name).string();
        EXPECT_TRUE(plan.save(path));
        return path;
    }

    std::string folder;
    // The answer to the file choice; no value stands for a cancelled choice.
    std::optional<std::string> planFile;
    std::vector<std::string> askedFolders;
};

TEST_F(PlanTransferCommand, SendsThePlanFileToTheFirstChosenSlot) {
    const luTestPlan plan = makePlan(kModelM400X, "SENT CO");
    planFile = writePlanFile(plan, "sent.plan");
    std::vector<std::string> knee;
    // Stays -1 if the dialog never opens, which the ASSERT on rows then catches before knee is
    // indexed.
    int rows = -1;
    dialogs.answer<dlgPlanDir>([&](dlgPlanDir& dlg) {
        // One target slot to pick: no Select All, no file names, a line saying what to do.
        EXPECT_TRUE(dlg.selectAllButton()->isHidden());
        EXPECT_TRUE(dlg.prefixLabel()->isHidden());
        EXPECT_TRUE(dlg.prefixEdit()->isHidden());
        EXPECT_FALSE(dlg.slotHint()->isHidden());
        EXPECT_EQ(dlg.slotHint()->text(), "Choose the slot to send the plan to");
        rows = dlg.list()->topLevelItemCount();
        for (int r = 0; r < rows; ++r)
            knee.push_back(dlg.list()->topLevelItem(r)->text(1).toStdString());
        // Two slots are selected on purpose: the plan must go to the first, slot 3, and slot 7
        // must stay empty.
        dlg.list()->topLevelItem(2)->setSelected(true); // slot 3
        dlg.list()->topLevelItem(6)->setSelected(true); // slot 7
        dlg.OnOK();
        return dlg.result() == QDialog::Accepted;
    });
    ASSERT_TRUE(app->mainFrame()->isCommandEnabled(cmd::TransferPlan));
    app->mainFrame()->OnCommand(cmd::TransferPlan);

    ASSERT_EQ(rows, kPlanSlots);
    // Every slot is listed here, filled or not; only rows 4 and 11 (slots 5 and 12) may show
    // something other than EMPTY.
    for (int r = 0; r < rows; ++r) {
        if (r == 4 || r == 11)
            EXPECT_NE(knee[static_cast<std::size_t>(r)], "EMPTY") << r;
        else
            EXPECT_EQ(knee[static_cast<std::size_t>(r)], "EMPTY") << r;
    }
    ASSERT_EQ(askedFolders.size(), 1u);
    ASSERT_EQ(ui.waitDialogs.size(), 1u);
    EXPECT_EQ(ui.waitDialogs[0].text, "Transferring test plan ...\r\rPlease wait.");
    const auto stored = engine.Plan(3);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, imageOf(plan));
    EXPECT_FALSE(engine.Plan(7).has_value());
    // The streamed text is evaluated only when the check fails, and then there is a first message
    // to show.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    EXPECT_EQ(app->mainFrame()->messagePane()->text(), "Plan sent to slot 3");
}

TEST_F(PlanTransferCommand, SendingStopsWithItsMessageOnEveryFailure) {
    bool shown = false;
    // This one handler serves the commands that follow, so shown and ui.messages are reset between
    // steps. The unplugged device comes last because the earlier steps need it to answer.
    dialogs.answer<dlgPlanDir>([&](dlgPlanDir& dlg) {
        shown = true;
        // This refused OK produces the first of the two messages expected below; the model
        // mismatch produces the second.
        dlg.OnOK(); // nothing selected yet: the dialog stays open
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        dlg.list()->topLevelItem(0)->setSelected(true);
        dlg.OnOK();
        return dlg.result() == QDialog::Accepted;
    });

    // A plan for another model is refused once the please-wait box is up; slot 1 stays empty.
    planFile = writePlanFile(makePlan(kModelM400, "OTHER"), "other.plan");
    app->mainFrame()->OnCommand(cmd::TransferPlan);
    EXPECT_TRUE(shown);
    EXPECT_EQ(ui.waitDialogs.size(), 1u);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, "Please select a test plan first");
    EXPECT_EQ(ui.messages[1].text, "Test plan type M400 does not match device M400X connected "
                                   "to this PC");
    EXPECT_FALSE(engine.Plan(1).has_value());
    EXPECT_EQ(app->mainFrame()->messagePane()->text(), "Plan not sent to slot 1");

    // A file that is not a plan: no slot is asked for.
    ui.messages.clear();
    shown = false;
    const std::string bad = (fs::path(folder) / "bad.plan").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // command reads the file.
    std::ofstream(bad) << "not a plan";
    planFile = bad;
    app->mainFrame()->OnCommand(cmd::TransferPlan);
    // The file is loaded before the slot dialog opens, so a bad file ends the command without one.
    EXPECT_FALSE(shown);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Unable to load test plan file");

    // Cancelling the file choice ends the command quietly.
    ui.messages.clear();
    planFile.reset();
    app->mainFrame()->OnCommand(cmd::TransferPlan);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(app->mainFrame()->messagePane()->text(), "Ready"); // nothing was sent

    // No device: the directory read says so, and no file is asked for.
    simulator.unplug();
    // The earlier commands have already asked for a file; without clearing, the check below would
    // see their entries.
    askedFolders.clear();
    app->mainFrame()->OnCommand(cmd::TransferPlan);
    EXPECT_TRUE(askedFolders.empty());
    EXPECT_FALSE(shown);
    EXPECT_FALSE(ui.messages.empty());
}

TEST_F(PlanTransferCommand, RetrievesTheChosenPlansAsPlanFiles) {
    // The handler captures prefix and selectRows by reference, so the second retrieval changes its
    // input by assigning to them.
    std::string prefix = "plan";
    std::vector<int> selectRows{0, 1};
    int rows = -1;
    std::vector<std::string> numbers;
    std::map<std::string, std::vector<int>> progress; // status text: the bar's values
    dialogs.answer<dlgPlanDir>([&](dlgPlanDir& dlg) {
        EXPECT_FALSE(dlg.selectAllButton()->isHidden());
        EXPECT_FALSE(dlg.prefixEdit()->isHidden());
        EXPECT_TRUE(dlg.slotHint()->isHidden());
        rows = dlg.list()->topLevelItemCount();
        numbers.clear();
        for (int r = 0; r < rows; ++r)
            numbers.push_back(dlg.list()->topLevelItem(r)->text(0).toStdString());
        EXPECT_EQ(dlg.prefixEdit()->text().toStdString(), "plan");
        dlg.prefixEdit()->setText(QString::fromStdString(prefix));
        for (int r : selectRows)
            dlg.list()->topLevelItem(r)->setSelected(true);
        // Registered before OnOK, so the answer is in place by the time the transfer dialog opens.
        dialogs.answer<CXferDlg>([&](CXferDlg& x) {
            x.itemPauseMs = 0;
            // Connected before exec so that no value is missed. The values are grouped by the
            // status text showing at that moment, which separates the first plan's progress from
            // the second's.
            QObject::connect(x.progressBar(), &QProgressBar::valueChanged, [&](int value) {
                progress[x.statusLabel()->text().toStdString()].push_back(value);
            });
            return x.exec() == QDialog::Accepted;
        });
        dlg.OnOK();
        return dlg.result() == QDialog::Accepted;
    });
    ui.folders.push_back(folder);
    app->appInfo.planPath = folder; // the folder browser starts in the plan folder
    ASSERT_TRUE(app->mainFrame()->isCommandEnabled(cmd::RetrievePlan));
    app->mainFrame()->OnCommand(cmd::RetrievePlan);
    ASSERT_EQ(ui.browses.size(), 1u);
    EXPECT_EQ(ui.browses[0].text, folder);
    // Unlike sending, retrieving lists only the filled slots, so row 0 is slot 5 and row 1 is slot
    // 12.
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(numbers, (std::vector<std::string>{"0005", "0012"}));
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    // Each plan counted in the dialog, its bar full when it was in; the status bar says where.
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress["Plan 1 of 2"].back(), 100);
    EXPECT_EQ(progress["Plan 2 of 2"].back(), 100);
    // The status bar shows the resolved path, which differs from folder when the temporary folder
    // is reached through a symbolic link.
    const std::string real = fs::canonical(folder).string();
    EXPECT_EQ(app->mainFrame()->messagePane()->text().toStdString(), "2 plans saved in " + real);

    // Turns a slot's image into the expected file content; its type is set to the model of the
    // stored plans.
    luTestPlan writer;
    writer.nPlanType = kModelM400X;
    for (int slot : {5, 12}) {
        const auto image = engine.Plan(slot);
        ASSERT_TRUE(image.has_value());
        // File names carry the plain slot number: the plan listed as 0005 is saved as plan5.plan.
        EXPECT_EQ(readFile(fs::path(folder) / ("plan" + std::to_string(slot) + ".plan")),
                  writer.fileBytes(*image))
            << slot;
    }

    // An empty prefix names the file by the number alone.
    prefix.clear();
    // Row 1 is slot 12, so only 12.plan may appear. The first retrieval's files have the prefix
    // and cannot be mistaken for it.
    selectRows = {1};
    ui.folders.push_back(folder);
    app->mainFrame()->OnCommand(cmd::RetrievePlan);
    EXPECT_EQ(readFile(fs::path(folder) / "12.plan"), writer.fileBytes(*engine.Plan(12)));
    EXPECT_FALSE(fs::exists(fs::path(folder) / "5.plan"));
    EXPECT_EQ(app->mainFrame()->messagePane()->text().toStdString(), "1 plan saved in " + real);

    // No device: the directory read says so and no dialog opens.
    simulator.unplug();
    // Back to -1, since a dialog that opened would overwrite it with its row count.
    rows = -1;
    app->mainFrame()->OnCommand(cmd::RetrievePlan);
    EXPECT_EQ(rows, -1);
    EXPECT_FALSE(ui.messages.empty());
}

} // namespace
} // namespace lumo::test
