#pragma once
// An application for the window tests: its settings in memory with the record folder in a
// temporary folder (and the programs' folder the build's, where the test program knows it),
// the question to the device for its version stubbed, messages and dialogs answered by a
// script, and the process's current folder restored afterwards. A test makes the application, sets
// the hooks it needs, then starts it; the window is hidden and the application ended after each
// test.

#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/settings/SettingsStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lumo::test {

class AppFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureWidgetApplication();
        store.writeString("Settings", "FilePath", dir.path().string());
#ifdef LUMO_BIN_DIR
        store.writeString("Settings", "InstallDir", std::string(LUMO_BIN_DIR) + "/");
#endif
    }
    void TearDown() override {
        if (app && app->mainFrame()) app->mainFrame()->hide();
        app.reset();
    }

    // The application on the store, not started yet.
    COdoApp& makeApp() {
        app = std::make_unique<COdoApp>(store, dialogs, ui);
        app->versionQuery = [](std::string&) { return false; };
        return *app;
    }
    // Starts the application made (a new one when none is) with the command line's files.
    bool startApp(const std::vector<std::string>& args = {}) {
        if (!app) makeApp();
        return app->InitInstance(args);
    }
    CMainFrame& frame() {
        return *app->mainFrame();
    }

    CurrentFolderGuard cwd;
    TempDir dir;
    MemorySettingsStore store;
    ScriptedUserInterface ui;
    ScriptedDialogs dialogs;
    std::unique_ptr<COdoApp> app;
};

} // namespace lumo::test
