// The record a run from the PC writes ("RunTest.tst-lumo") is temporary: the next run writes
// over it, so Close, Save and leaving the application ask for another name first.
#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/COdoDoc.h"
#include "app/CommandIds.h"
#include "app/settings/SettingsStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/AppFixture.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <QAction>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

namespace lumo {
namespace {

namespace fs = std::filesystem;

TEST(TemporaryRecordPath, RunRecordAndTheOlderMarkAreTemporary) {
    const struct {
        const char* path;
        bool temporary;
    } cases[] = {
        {"/records/RunTest.tst-lumo", true},
        {"RunTest.tst-lumo", true},
        {"/records/RunTest.test", true},
        {"/records/RunTest.test.backup.tst-lumo", true},
        {"/records/RunTest.tst-lumo.old/a.tst-lumo", false},
        {"/records/Feeder-RunTest.tst-lumo", false},
        {"/records/three-taps.tst-lumo", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isTemporaryRecordPath(c.path), c.temporary) << c.path;
}

class RunRecordDocument : public test::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        makeApp();
        app->saveFileDialog = [this](const SaveFileRequest& r) -> std::optional<std::string> {
            saveRequests.push_back(r);
            if (saveAnswers.empty()) return std::nullopt;
            auto a = saveAnswers.front();
            saveAnswers.pop_front();
            return a;
        };
        ASSERT_TRUE(startApp());
        fs::copy_file(test::sampleRecordPath(), run);
    }

    std::string run = dir.file("RunTest.tst-lumo");
    std::vector<SaveFileRequest> saveRequests;
    std::deque<std::optional<std::string>> saveAnswers;
};

TEST_F(RunRecordDocument, CloseAsksForANameAndKeepsTheRun) {
    ASSERT_TRUE(app->OpenDocumentFile(run));
    saveAnswers.push_back(dir.file("feeder-a.test"));
    app->mainFrame()->accelerator(cmd::FileNew)->trigger(); // Ctrl+N, Close Test
    ASSERT_EQ(saveRequests.size(), 1u);
    EXPECT_EQ(saveRequests[0].initialFolder, dir.path().string());
    EXPECT_TRUE(luTest().load(dir.file("feeder-a.test"), RecordSettings{}));
    EXPECT_EQ(app->document().recordsLoaded, 0);

    // Save asks too; a cancelled dialog writes nothing and keeps the document's file.
    ASSERT_TRUE(app->OpenDocumentFile(run));
    EXPECT_FALSE(app->document().OnSaveDocument(app->document().GetPathName()));
    EXPECT_EQ(saveRequests.size(), 2u);
    EXPECT_EQ(app->document().GetPathName(), run);

    // Leaving the application asks the same way.
    app->mainFrame()->close();
    EXPECT_EQ(saveRequests.size(), 3u);
}

} // namespace
} // namespace lumo
