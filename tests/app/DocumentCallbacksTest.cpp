// What the document and the caption take from the application: the settings records are
// opened with, the automatic export after a save or an open, and the caption naming the
// device that answered.
#include "app/COdoDoc.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace lumo {
namespace {

// A host with just two things to set, the overlay request and the record settings. The other calls
// do nothing or answer with an empty value.
class Host : public DocumentHost {
  public:
    const OverlayRequest& overlayRequest() const override { return overlay; }
    void ShowMenu(int) override {}
    void UpdateAllViews() override {}
    void AddToRecentFileList(const std::string&) override {}
    std::string recordFolder() const override { return {}; }
    RecordSettings recordSettings() const override { return settings; }
    // No name stands for a cancelled file dialog. The test passes its paths to Save directly and
    // does not depend on it.
    std::optional<std::string> AskSaveFileName(const SaveFileRequest&) override {
        return std::nullopt;
    }

    OverlayRequest overlay;
    RecordSettings settings;
};

TEST(DocumentCallbacks, ExportRunsAfterWrittenSavesAndSingleOpensWithTheHostsSettings) {
    test::TempDir dir;
    test::ScriptedUserInterface ui;
    const std::string a = dir.file("a.tst-lumo"), b = dir.file("b.tst-lumo");
    // The bytes are month, day, year, hour, minute and second, with hex digits read as decimal.
    // With date format 1 the day comes first, so 12, 31, 26 reads "31/12/26".
    ASSERT_TRUE(test::writeRecord(a, 0x12, 0x31, 0x26, 0x09, 0x05, 0x59));
    ASSERT_TRUE(test::writeRecord(b, 0x01, 0x02, 0x26, 0x09, 0x05, 0x59));
    Host host;
    host.settings.dateFormat = 1;
    host.settings.frequency = 1;
    COdoDoc doc(host);
    std::vector<std::string> exported;
    doc.autoExport = [&](luTest& record) { exported.push_back(record.filePath); };

    ASSERT_TRUE(doc.OnOpenDocument(a));
    EXPECT_EQ(exported, std::vector<std::string>{a});
    EXPECT_EQ(doc.records[0].testdatetime, "31/12/26 09:05:59");
    EXPECT_EQ(doc.records[0].frequency, 1);

    const std::string copy = dir.file("copy.tst-lumo");
    // The exported path is that of the copy, so the record has taken its new name by the time the
    // export runs.
    EXPECT_EQ(doc.Save(copy), COdoDoc::SaveOutcome::Saved);
    EXPECT_EQ(exported, (std::vector<std::string>{a, copy}));
    // A folder already has the target's name, so the file cannot be written. Neither this failed
    // save nor the failed open may export anything.
    std::filesystem::create_directory(dir.file("blocked.tst-lumo"));
    EXPECT_EQ(doc.Save(dir.file("blocked.tst-lumo")), COdoDoc::SaveOutcome::Failed);
    EXPECT_FALSE(doc.OnOpenDocument(dir.file("missing.tst-lumo")));
    EXPECT_EQ(exported.size(), 2u);

    // An overlay shows two records and exports neither.
    host.overlay = {true, 2, {a, b}};
    // The overlay was set on the host after the document was built, so the document asks its host
    // at the open and not once at the start.
    ASSERT_TRUE(doc.OnOpenDocument(a));
    EXPECT_EQ(doc.records[1].testdatetime, "02/01/26 09:05:59");
    EXPECT_EQ(exported.size(), 2u);
}

} // namespace
} // namespace lumo
