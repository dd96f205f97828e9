// The main window's "Retrieve Test Record From Device..." against the simulator: the
// process's device objects talk to it on a pseudo-terminal.
#include "AppTestSupport.h"
#include "CMainFrame.h"
#include "COdoApp.h"
#include "CTestDlg.h"
#include "CXferDlg.h"
#include "CommandIds.h"
#include "DeviceEngine.h"
#include "DeviceSettings.h"
#include "PtyServer.h"
#include "ScriptedUserInterface.h"
#include "SerialTransport.h"
#include "SettingsStore.h"
#include "SimRecord.h"
#include "TestSupport.h"
#include "ZedDevice.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

class RetrieveCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureWidgetApplication();
        store.writeString("Settings", "FilePath", dir.path().string());
        store.writeString("Settings", "InstallDir", std::string(LUMO_BIN_DIR) + "/");
        savedDevice = deviceSettings();
        savedTimeouts = zedDevice().timeouts;
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
        engine.AddRecord(3, sim::makeRecord(3, 2));
        engine.AddRecord(5, sim::makeRecord(5, 3));

        app = std::make_unique<COdoApp>(store);
        app->versionQuery = [](std::string&) { return false; };
        ASSERT_TRUE(app->InitInstance({}));
        deviceSettings().usbEnable = false;
        serialCom().ClosePort();
        serialCom().SetDevicePath(server.Path());
        serialCom().SetTraceFolder((dir.path() / "no-trace").string());
        serialCom().SetDefaultTimeout(250);
        zedDevice().timeouts.attentionMs = 250;
        zedDevice().timeouts.recordPauseMs = 20;
        folder = (dir.path() / "records").string();
        fs::create_directories(folder);
    }
    void TearDown() override {
        if (app) app->mainFrame()->hide();
        app.reset();
        serialCom().ClosePort();
        deviceSettings() = savedDevice;
        serialCom().Apply(savedDevice);
        serialCom().SetDefaultTimeout(3000);
        zedDevice().timeouts = savedTimeouts;
    }

    RecordSettingsGuard recordSettings;
    CurrentFolderGuard cwd;
    TempDir dir;
    MemorySettingsStore store;
    ScriptedUserInterface ui;
    sim::DeviceEngine engine{sim::Banner::M400X};
    sim::PtyServer server{engine};
    std::unique_ptr<COdoApp> app;
    DeviceSettings savedDevice;
    ProtocolTimeouts savedTimeouts;
    std::string folder;
};

TEST_F(RetrieveCommand, DownloadsTheChosenRecordAndOpensIt) {
    int rows = -1;
    app->mainFrame()->runDirectoryDialog = [&](CTestDlg& dlg) {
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
        (fs::path(folder) / recordFileName("", zedDevice().directory[1])).string();
    EXPECT_EQ(app->document().GetPathName(), expected);
    EXPECT_TRUE(app->document().recordsLoaded);
    EXPECT_EQ(app->document().records[0].deviceBlock, sim::makeRecord(5, 3).block);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
}

TEST_F(RetrieveCommand, NothingOpensWhenNoFileWasSaved) {
    bool shown = false;
    app->mainFrame()->runDirectoryDialog = [&](CTestDlg& dlg) {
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
