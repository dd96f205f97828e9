#pragma once
// An application on the simulator: the main window with the device, plan and Run Test
// commands registered, its settings in memory with the record folder in a temporary folder, and its
// DeviceContext on the serial link to a simulated device served on a pseudo-terminal, with
// short time-outs. The process's current folder and record settings are restored afterwards.

#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/settings/SettingsStore.h"
#include "device/DeviceContext.h"
#include "execution/DeviceCommands.h"
#include "execution/EditCommands.h"
#include "execution/PlanCommands.h"
#include "execution/RunTestCommand.h"
#include "tests/support/AppFixture.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace lumo::test {

class AppOnSimulator : public AppFixture {
  protected:
    static constexpr int kShortMs = 250;

    void SetUp() override {
        AppFixture::SetUp();
        // The serial link to the simulator, as Application Setup would have stored it.
        store.writeInt("Settings", "USBEnable", 0);
        std::string error;
        ASSERT_TRUE(simulator.start(error)) << error;
        store.writeString("Settings", "ComDevice", simulator.path());
        configure();

        makeApp();
        commands = std::make_unique<DeviceCommands>(*app);
        planCommands = std::make_unique<PlanCommands>(*app);
        editCommands = std::make_unique<EditCommands>(*app);
        runTestCommand = std::make_unique<RunTestCommand>(*app);
        ASSERT_TRUE(startApp());
        DeviceContext& device = app->device();
        device.serial().SetTraceFolder((dir.path() / "no-trace").string());
        device.serial().SetDefaultTimeout(kShortMs);
        device.zed().timeouts.attentionMs = kShortMs;
        device.zed().timeouts.uploadMs = 2000;
        device.zed().timeouts.recordPauseMs = 20;
    }
    void TearDown() override {
        if (app) app->mainFrame()->hide();
        runTestCommand.reset();
        editCommands.reset();
        planCommands.reset();
        commands.reset();
        AppFixture::TearDown();
    }

    // Runs before the application starts: settings of a test's own go into the store here.
    virtual void configure() {}

    ZedDevice& zed() { return app->device().zed(); }

    SimulatorPty simulator{sim::simulatedModel("M400X")};
    sim::DeviceEngine& engine = simulator.engine;
    sim::PtyServer& server = simulator.server;
    std::unique_ptr<DeviceCommands> commands;
    std::unique_ptr<PlanCommands> planCommands;
    std::unique_ptr<EditCommands> editCommands;
    std::unique_ptr<RunTestCommand> runTestCommand;
};

} // namespace lumo::test
