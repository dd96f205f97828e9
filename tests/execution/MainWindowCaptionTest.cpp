// The main window's caption: the shown file, a mark while it has unsaved changes, the title,
// and the device that answered last, through the application on the simulator.
#include "app/COdoView.h"
#include "app/CommandIds.h"
#include "app/WindowCaption.h"
#include "app/ui/QtUserInterface.h"
#include "execution/dlgEditTest.h"
#include "tests/support/AppOnSimulator.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

TEST(WindowCaption, FileMarkTitleAndDevice) {
    const struct {
        const char* file;
        bool modified;
        const char* model;
        const char* caption;
    } cases[] = {
        {"", false, "", "LUMO"},
        {"", true, "", "LUMO"}, // nothing shown, nothing to mark
        {"/records/feeder4.tst-lumo", false, "", "feeder4.tst-lumo \u2013 LUMO"},
        {"/records/feeder4.tst-lumo", true, "", "feeder4.tst-lumo* \u2013 LUMO"},
        {"/records/feeder4.tst-lumo", true, "LUMO-M400X",
         "feeder4.tst-lumo* \u2013 LUMO        [Connected Device: LUMO-M400X]"},
        {"", false, "LUMO-Q5", "LUMO        [Connected Device: LUMO-Q5]"},
        // A name that is not UTF-8 (one made from a record's text) shows its letters.
        {"/records/M\xFCller.tst-lumo", false, "", "M\u00FCller.tst-lumo \u2013 LUMO"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowCaption(c.file, c.modified, c.model), c.caption) << c.caption;
    // A model type no model has.
    EXPECT_EQ(connectedModelName(7), "LUMO");
}

// The window as the program runs: the device's version query reaches the caption.
class MainWindowCaption : public AppOnSimulator {
  protected:
    void configure() override { qtUi.emplace(); }
    std::string caption() { return frame().windowTitle().toStdString(); }

    std::optional<QtUserInterface> qtUi;
};

TEST_F(MainWindowCaption, FollowsTheFileItsChangesAndTheDevice) {
    EXPECT_EQ(caption(), "LUMO");
    const std::string file = dir.file("feeder4.tst-lumo");
    fs::copy_file(fs::path(LUMO_SAMPLES_DIR) / "feeder4-planned.tst-lumo", file);
    ASSERT_TRUE(app->OpenDocumentFile(file));
    EXPECT_EQ(caption(), "feeder4.tst-lumo \u2013 LUMO");

    std::string version;
    ASSERT_TRUE(zed().GetVersion(version));
    const std::string device = "        [Connected Device: LUMO-M400X]";
    EXPECT_EQ(caption(), "feeder4.tst-lumo \u2013 LUMO" + device);

    // An edit through Edit Test marks the file; saving it takes the mark away.
    dialogs.answer<dlgEditTest>([](dlgEditTest& dlg) {
        dlg.headerBox(EditHeaderBox::Company)->setText("Southgate Power");
        dlg.OnOK();
        return dlg.result() == QDialog::Accepted;
    });
    QTest::mouseDClick(frame().view(), Qt::LeftButton);
    ASSERT_TRUE(app->document().IsModified());
    EXPECT_EQ(caption(), "feeder4.tst-lumo* \u2013 LUMO" + device);
    frame().OnCommand(cmd::SaveTest);
    EXPECT_EQ(caption(), "feeder4.tst-lumo \u2013 LUMO" + device);

    // The device stops answering: it is no longer named. Close Test leaves the title.
    sim::Faults silent;
    silent.silent = true;
    server.SetFaults(silent);
    EXPECT_FALSE(zed().Attention(false));
    EXPECT_EQ(caption(), "feeder4.tst-lumo \u2013 LUMO");
    frame().OnCommand(cmd::FileNew);
    EXPECT_EQ(caption(), "LUMO");
}

// Every model of the table, as the simulator of that model answers, is named in the caption.
TEST_F(MainWindowCaption, NamesEveryModelThatAnswers) {
    const std::pair<std::string_view, const char*> expected[] = {
        {"M400", "LUMO"}, {"TK5200", "LUMO"}, {"M400Q5", "LUMO-Q5"}, {"M400X", "LUMO-M400X"}};
    ASSERT_EQ(std::size(expected), kDeviceModels.size()) << "a new model needs its row here";
    for (const auto& [simulatorName, shown] : expected) {
        engine.SetModel(sim::simulatedModel(simulatorName));
        std::string version;
        ASSERT_TRUE(zed().GetVersion(version));
        EXPECT_EQ(caption(), "LUMO        [Connected Device: " + std::string(shown) + "]");
    }
}

} // namespace
} // namespace lumo::test
