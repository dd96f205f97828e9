// The main window's "Retrieve Test Record From Device..." against the simulator: the
// application's device link talks to it on a pseudo-terminal.
#include "app/CommandIds.h"
#include "execution/CTestDlg.h"
#include "execution/CXferDlg.h"
#include "tests/support/AppOnSimulator.h"
#include "tools/lumo-devsim/SimRecord.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

class RetrieveCommand : public AppOnSimulator {
  protected:
    void SetUp() override {
        AppOnSimulator::SetUp();
        engine.AddRecord(3, sim::makeRecord(3, 2));
        engine.AddRecord(5, sim::makeRecord(5, 3));
        folder = (dir.path() / "records").string();
        fs::create_directories(folder);
    }

    std::string folder;
};

TEST_F(RetrieveCommand, DownloadsTheChosenRecordAndOpensIt) {
    int rows = -1;
    commands->runDirectoryDialog = [&](CTestDlg& dlg) {
        rows = dlg.list()->topLevelItemCount();
        if (rows < 2) return false;
        dlg.list()->topLevelItem(1)->setSelected(true);
        dlg.runXferDialog = [](CXferDlg& x) {
            x.itemPauseMs = 0;
            return x.exec() == QDialog::Accepted;
        };
        dlg.OnDownload();
        return dlg.result() == QDialog::Accepted;
    };
    ui.folders.push_back(folder);
    app->mainFrame()->OnCommand(cmd::RetrieveTest);

    EXPECT_EQ(rows, 2);
    const std::string expected =
        (fs::path(folder) / recordFileName("", zed().directory[1])).string();
    EXPECT_EQ(app->document().GetPathName(), expected);
    EXPECT_TRUE(app->document().recordsLoaded);
    EXPECT_EQ(app->document().records[0].deviceBlock, sim::makeRecord(5, 3).block);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
}

TEST_F(RetrieveCommand, NothingOpensWhenNoFileWasSaved) {
    bool shown = false;
    commands->runDirectoryDialog = [&](CTestDlg& dlg) {
        shown = true;
        dlg.list()->topLevelItem(0)->setSelected(true);
        dlg.OnDownload(); // the folder browser is cancelled
        return dlg.result() == QDialog::Accepted;
    };
    app->mainFrame()->OnCommand(cmd::RetrieveTest);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(app->document().recordsLoaded);
    EXPECT_TRUE(ui.messages.empty());

    // A device that does not answer: the directory read says so and no dialog opens.
    server.Stop();
    shown = false;
    app->mainFrame()->OnCommand(cmd::RetrieveTest);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(ui.messages.empty());
}

} // namespace
} // namespace lumo::test
