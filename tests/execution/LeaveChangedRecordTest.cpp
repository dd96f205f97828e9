// Leaving a record changed by the record editor asks "Save changes to NAME?" on every way out
// (the window closed, Close Test, another record opened, a record from the recent files or
// handed over by a second start): Yes saves and leaves, No leaves without saving, Cancel stays
// with the changes; a save that fails says why and stays.
#include "app/COdoView.h"
#include "app/CommandIds.h"
#include "app/SingleInstance.h"
#include "execution/dlgEditTest.h"
#include "tests/support/AppOnSimulator.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/FileSizeLimit.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <tuple>

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEditedCompany = "Southgate Power";

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LeaveChangedRecord : public AppOnSimulator {
  protected:
    // Opens `other`, then `edited` (both copies of samples), so the recent files list holds
    // other second; then changes the company of `edited` through Edit Test.
    void openAndEdit() {
        edited = dir.file("edited.tst-lumo");
        other = dir.file("other.tst-lumo");
        fs::copy_file(fs::path(LUMO_SAMPLES_DIR) / "feeder4-planned.tst-lumo", edited);
        fs::copy_file(fs::path(LUMO_SAMPLES_DIR) / "three-taps.tst-lumo", other);
        ASSERT_TRUE(app->OpenDocumentFile(other));
        ASSERT_TRUE(app->OpenDocumentFile(edited));
        originalBytes = readBytes(edited);
        dialogs.answer<dlgEditTest>([](dlgEditTest& dlg) {
            dlg.headerBox(EditHeaderBox::Company)->setText(kEditedCompany);
            dlg.OnOK();
            return dlg.result() == QDialog::Accepted;
        });
        QTest::mouseDClick(frame().view(), Qt::LeftButton);
        ASSERT_TRUE(doc().IsModified());
        ASSERT_TRUE(ui.questions.empty());
    }
    COdoDoc& doc() { return app->document(); }
    // The edited record is still the one shown, with its change, unsaved.
    void expectStayed() {
        EXPECT_EQ(doc().recordsLoaded, 1);
        EXPECT_EQ(doc().GetPathName(), edited);
        EXPECT_EQ(doc().records[0].company, kEditedCompany);
        EXPECT_TRUE(doc().IsModified());
        EXPECT_TRUE(readBytes(edited) == originalBytes);
    }

    EnvGuard ratings{"XDG_DATA_HOME", dir.file("data").c_str()};
    std::string edited, other, originalBytes;
};

class LeaveRoutes;

// Each way out: what it does, and whether the record was left by it.
struct Route {
    const char* name;
    std::function<void(LeaveRoutes&)> leave;
    std::function<bool(LeaveRoutes&)> left;
};

class LeaveRoutes : public LeaveChangedRecord,
                    public ::testing::WithParamInterface<std::tuple<int, Answer>> {
  public:
    static const std::vector<Route>& routes() {
        static const std::vector<Route> all = {
            {"CloseWindow", [](LeaveRoutes& t) { t.frame().close(); },
             [](LeaveRoutes& t) { return !t.frame().isVisible(); }},
            {"CloseTest", [](LeaveRoutes& t) { t.frame().OnCommand(cmd::FileNew); },
             [](LeaveRoutes& t) { return t.doc().recordsLoaded == 0; }},
            {"OpenAnother", [](LeaveRoutes& t) { t.app->OpenDocumentFile(t.other); },
             [](LeaveRoutes& t) { return t.doc().GetPathName() == t.other; }},
            {"RecentFile", [](LeaveRoutes& t) { t.frame().OnCommand(cmd::RecentFile1 + 1); },
             [](LeaveRoutes& t) { return t.doc().GetPathName() == t.other; }},
            {"HandedOver", [](LeaveRoutes& t) { openHandedFile(*t.app, t.other); },
             [](LeaveRoutes& t) { return t.doc().GetPathName() == t.other; }},
        };
        return all;
    }
};

TEST_P(LeaveRoutes, AskToSaveAndFollowTheAnswer) {
    const auto [routeIndex, answer] = GetParam();
    const Route& route = routes()[static_cast<std::size_t>(routeIndex)];
    openAndEdit();
    ASSERT_EQ(app->recentFiles.files().at(1), other);

    ui.answers = {answer};
    route.leave(*this);
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0],
              (ScriptedUserInterface::Message{"LUMO", "Save changes to edited.tst-lumo?"}));
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;

    if (answer == Answer::Cancel) {
        EXPECT_FALSE(route.left(*this));
        expectStayed();
        EXPECT_TRUE(frame().isVisible());
        // The recent file was not refused: it keeps its place.
        EXPECT_EQ(app->recentFiles.files().at(1), other);
        return;
    }
    EXPECT_TRUE(route.left(*this));
    luTest onDisk;
    ASSERT_TRUE(onDisk.load(edited, RecordSettings{}));
    if (answer == Answer::Yes)
        EXPECT_EQ(onDisk.company, kEditedCompany);
    else
        EXPECT_TRUE(readBytes(edited) == originalBytes);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayOut, LeaveRoutes,
    ::testing::Combine(::testing::Range(0, 5),
                       ::testing::Values(Answer::Yes, Answer::No, Answer::Cancel)),
    [](const ::testing::TestParamInfo<LeaveRoutes::ParamType>& info) {
        const Answer a = std::get<1>(info.param);
        return std::string(
                   LeaveRoutes::routes()[static_cast<std::size_t>(std::get<0>(info.param))].name) +
               (a == Answer::Yes  ? "_Yes"
                : a == Answer::No ? "_No"
                                  : "_Cancel");
    });

TEST_F(LeaveChangedRecord, AFailedSaveSaysWhyAndStays) {
    openAndEdit();
    {
        // The disk takes no file as large as a record.
        FileSizeLimit full(4096);
        ui.answers = {Answer::Yes};
        frame().close();
    }
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Unable to save test file " + edited + ": File too large");
    EXPECT_TRUE(frame().isVisible());
    expectStayed();
    // The same with Close Test; then No lets the user go after all.
    {
        FileSizeLimit full(4096);
        ui.answers = {Answer::Yes};
        frame().OnCommand(cmd::FileNew);
    }
    EXPECT_EQ(ui.messages.size(), 2u);
    expectStayed();
    ui.answers = {Answer::No};
    frame().close();
    EXPECT_FALSE(frame().isVisible());
    EXPECT_EQ(ui.questions.size(), 3u);
    EXPECT_TRUE(readBytes(edited) == originalBytes);
}

TEST_F(LeaveChangedRecord, UnchangedAndTemporaryRecordsAreNotAsked) {
    // Opened and left without an edit.
    fs::copy_file(fs::path(LUMO_SAMPLES_DIR) / "three-taps.tst-lumo", dir.file("a.tst-lumo"));
    ASSERT_TRUE(app->OpenDocumentFile(dir.file("a.tst-lumo")));
    frame().OnCommand(cmd::FileNew);
    EXPECT_EQ(doc().recordsLoaded, 0);
    // A run's record changed by the editor keeps its own rule: Close Test asks for a name
    // (here cancelled), not whether to save changes.
    const std::string run = dir.file("RunTest.tst-lumo");
    fs::copy_file(fs::path(LUMO_SAMPLES_DIR) / "feeder4-planned.tst-lumo", run);
    ASSERT_TRUE(app->OpenDocumentFile(run));
    doc().SetModifiedFlag();
    int nameDialogs = 0;
    app->saveFileDialog = [&](const SaveFileRequest&) {
        ++nameDialogs;
        return std::optional<std::string>();
    };
    frame().OnCommand(cmd::FileNew);
    EXPECT_EQ(nameDialogs, 1);
    EXPECT_TRUE(ui.questions.empty());
}

} // namespace
} // namespace lumo::test
