// The main window's enable rules, as the command registry gives them, against the menu items
// and accelerators the window shows: with no record, one record and an overlay of two.
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "tests/support/AppOnSimulator.h"

#include <QAction>

#include <filesystem>
#include <map>

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

enum State { NoRecord, OneRecord, Overlay };

class CommandRules : public AppOnSimulator {
  protected:
    std::string copyOf(const std::string& sample, const std::string& name) {
        const fs::path to = dir.path() / name;
        fs::copy_file(fs::path(LUMO_SAMPLES_DIR) / sample, to,
                      fs::copy_options::overwrite_existing);
        return to.string();
    }
    void enter(State s) {
        if (s == OneRecord) {
            ASSERT_TRUE(app->OpenDocumentFile(copyOf("three-taps.tst-lumo", "a.tst-lumo")));
        }
        if (s == Overlay) {
            app->overlay = {true,
                            2,
                            {copyOf("three-taps.tst-lumo", "a.tst-lumo"),
                             copyOf("feeder4-planned.tst-lumo", "b.tst-lumo")}};
            ASSERT_TRUE(app->OpenDocumentFile(app->overlay.files[0]));
            app->overlay.on = false;
        }
    }
};

TEST_F(CommandRules, MenuItemsFollowTheRegisteredRules) {
    struct Rule {
        int id;
        bool enabled[3]; // no record, one record, overlay
    };
    // One rule a line.
    // clang-format off
    const Rule rules[] = {
        {cmd::RecallTest, {true, true, true}},
        {cmd::OverlayTest, {true, true, true}},
        {cmd::FileNew, {true, true, true}},
        {cmd::SaveTest, {false, true, true}},
        {cmd::SaveAs, {false, true, true}},
        {cmd::CreatePlan, {true, true, true}},
        {cmd::ModifyPlan, {true, true, true}},
        {cmd::TransferPlan, {true, true, true}},
        {cmd::RetrievePlan, {true, true, true}},
        {cmd::RunTest, {true, true, true}},
        {cmd::RetrieveTest, {true, true, true}},
        {cmd::FileManipulation, {true, true, true}},
        {cmd::OverrideData, {false, true, false}},
        {cmd::ExportText, {true, true, true}},
        {cmd::ExportExcel, {true, true, true}},
        {cmd::Export, {true, true, true}},
        {cmd::ReturnToPanel, {true, true, true}},
        {cmd::AppSetup, {true, true, true}},
        {cmd::Print, {true, true, true}},
        {cmd::PrintPreview, {true, true, true}},
        {cmd::PrintSetup, {true, true, true}},
        {cmd::About, {true, true, true}},
        {cmd::Exit, {true, true, true}},
    };
    // clang-format on
    for (State s : {NoRecord, OneRecord, Overlay}) {
        enter(s);
        frame().updateCommandUI();
        for (const Rule& r : rules) {
            EXPECT_EQ(app->commands().isEnabled(r.id), r.enabled[s]) << r.id << " state " << s;
            // Every item of the menu bar shown now, and the accelerator, agree with the rule.
            for (QAction* a : frame().menuActions(r.id))
                EXPECT_EQ(a->isEnabled(), r.enabled[s]) << r.id << " state " << s;
            if (QAction* key = frame().accelerator(r.id)) {
                EXPECT_EQ(key->isEnabled(), r.enabled[s]) << r.id << " state " << s;
            }
        }
    }
    // The record menu carries Save, the empty one Recall: both bars were checked above.
    EXPECT_FALSE(frame().menuActions(cmd::SaveAs).empty());
}

TEST_F(CommandRules, ADisabledCommandDoesNotRun) {
    int runs = 0;
    app->commands().add(
        cmd::RunTest, [&] { ++runs; }, [] { return false; });
    frame().OnCommand(cmd::RunTest);
    EXPECT_EQ(runs, 0);
    app->commands().add(cmd::RunTest, [&] { ++runs; });
    frame().OnCommand(cmd::RunTest);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(app->commands().prompt(cmd::RecallTest), "Load a test from disk.");
}

} // namespace
} // namespace lumo::test
