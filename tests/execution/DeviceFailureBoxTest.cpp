// The window's device commands against a simulator that has stopped: each failure box keeps
// its message and names the port used and what to check, and the caption no longer names a
// connected device.
#include "app/CommandIds.h"
#include "device/PortAdvice.h"
#include "execution/CTestDlg.h"
#include "execution/dlgRunTest.h"
#include "records/luTestPlan.h"
#include "tests/support/AppOnSimulator.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace lumo::test {
namespace {

class DeviceFailureBoxes : public AppOnSimulator {
  protected:
    // The box a stopped device gives: the message, a blank line, the port and the checks.
    void expectAdvised(const ScriptedUserInterface::Message& box, const std::string& message,
                       const std::string& caption = "LUMO") {
        const std::string& text = box.text;
        EXPECT_EQ(box.caption, caption);
        EXPECT_EQ(text, message + "\n\n" +
                            portAdviceLines(app->device().settings(), checkSerialPort(port)));
        EXPECT_EQ(text.rfind(message + "\n\nPort: " + port + "\nCheck:\n", 0), 0u) << text;
        for (const char* check : {"the cable between the device and this computer",
                                  "that the device is switched on", "Application Setup"})
            EXPECT_NE(text.find(check), std::string::npos) << check;
    }

    std::string port;
};

TEST_F(DeviceFailureBoxes, AStoppedDeviceNamesThePortAndWhatToCheck) {
    // The device answered once: the caption names it.
    dialogs.answer<CTestDlg>([](CTestDlg&) { return false; });
    frame().OnCommand(cmd::RetrieveTest);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages.front().text;
    EXPECT_EQ(frame().windowTitle().toStdString(), "LUMO        [Connected Device: LUMO-M400X]");

    port = simulator.path();
    simulator.unplug();
    commands->choosePlanFile = [](const std::string&) -> std::optional<std::string> {
        ADD_FAILURE() << "no plan file is asked for without a device";
        return std::nullopt;
    };
    const struct {
        int id;
        const char* name;
    } commandsToTry[] = {{cmd::RetrieveTest, "Retrieve"},
                         {cmd::TransferPlan, "Transfer Test Plan"},
                         {cmd::RetrievePlan, "Retrieve Test Plan"}};
    // The first command finds the port dead and closes it; the next ones try to open it
    // afresh, and the port's own warning says it is gone.
    const std::string gone = "Can't open com port for device " + port + " error=2";
    for (const auto& c : commandsToTry) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        frame().OnCommand(c.id);
        ASSERT_EQ(ui.messages.size(), 1u);
        if (c.id == cmd::RetrieveTest)
            expectAdvised(ui.messages[0], "Can't send data to device");
        else
            expectAdvised(ui.messages[0], gone, "Warning");
        EXPECT_EQ(frame().windowTitle().toStdString(), "LUMO");
    }

    // Run Test: Start Test finds no device; the row waits, and Exit stops the run (its "S"
    // does not go out either).
    luTestPlan plan;
    plan.nPlanType = kModelM400X;
    plan.nKneeType = 1;
    plan.nTests = 1;
    plan.rows[0].nTapConnection = 3;
    plan.rows[0].uTestType = kTestRatio;
    plan.rows[0].nNamePlateNum = 600;
    plan.rows[0].fNamePlateDen = 5;
    plan.encode(plan.image);
    ui.messages.clear();
    ui.onPump = [] { QCoreApplication::processEvents(); };
    dlgRunTest dlg(plan, zed(), &frame());
    dlg.savePath = dir.file("RunTest.tst-lumo");
    // Start Test once the first row is up, then Exit once the press has found no device.
    bool started = false;
    QTimer operatorTimer;
    QObject::connect(&operatorTimer, &QTimer::timeout, [&] {
        if (!dlg.isVisible()) return;
        if (!started && !dlg.headerLabel()->text().isEmpty() && dlg.startButton()->isEnabled()) {
            started = true;
            dlg.startButton()->click();
        }
        if (!ui.messages.empty() && dlg.exitButton()->isEnabled()) dlg.exitButton()->click();
    });
    operatorTimer.start(10);
    dlg.exec();
    EXPECT_TRUE(started);
    ASSERT_EQ(ui.messages.size(), 2u);
    for (const auto& box : ui.messages)
        expectAdvised(box, gone, "Warning");
}

} // namespace
} // namespace lumo::test
