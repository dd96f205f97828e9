// The status bar's page pane for every page kind: the planned sample with an assessment (test
// pages, error tables, summary, plan, assessment) and the same record overlaid; and what
// Export Test to Text File wrote, through the window.
#include "app/StatusText.h"
#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/CSortListCtrl.h"
#include "app/CommandIds.h"
#include "app/ExportTests.h"
#include "app/ZedOpenFileDlg.h"
#include "app/settings/SettingsStore.h"
#include "records/Assessment.h"
#include "records/luTest.h"
#include "report/ReportSource.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/AppFixture.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace lumo::test {
namespace {

// Pages count from 0 in the call and from 1 in the text: index 6 reads "Page 7 of 9". The same
// index names different pages in the two reports, as index 1 is the error tables in one and the
// overlay data in the other.
TEST(PagePane, NamesEveryPageKind) {
    luTest record;
    ASSERT_TRUE(
        record.load(std::string(LUMO_SAMPLES_DIR) + "/feeder4-planned.tst-lumo", RecordSettings{}));
    const RecordReport rated(record, Assessment{});
    // Laying the record over itself is enough to get the overlay pages without a second sample.
    const RecordReport overlay(record, record);
    struct Case {
        // A reference, so both reports fit one table through their common base; they are declared
        // before the table and outlive it.
        const ReportSource& source;
        int page;
        const char* text;
    };
    const Case cases[] = {
        {rated, 0, "Page 1 of 9 · Test 1 · X1-X5"},
        {rated, 1, "Page 2 of 9 · Test 1 · X1-X5 · Error tables"},
        {rated, 2, "Page 3 of 9 · Test 2 · X2-X5"},
        {rated, 6, "Page 7 of 9 · Summary"},
        {rated, 7, "Page 8 of 9 · Test plan"},
        {rated, 8, "Page 9 of 9 · Assessment"},
        {rated, 40, "Page 9 of 9 · Assessment"}, // beyond the last page: the last
        {overlay, 0, "Page 1 of 6 · Test 1 · X1-X5 · Overlay graph"},
        {overlay, 1, "Page 2 of 6 · Test 1 · X1-X5 · Overlay data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pageStatusText(c.source, c.page), c.text);
    }
}

class ExportStatus : public AppFixture {};

TEST_F(ExportStatus, NamesTheFilesWrittenAndThoseThatFailed) {
    // The first list of a result holds the files written, the second those that failed. A single
    // file written is named with its whole path, several by their names with the folder once at
    // the end, and failed ones by name only.
    const struct {
        ExportTestsResult result;
        const char* text;
    } cases[] = {
        {{{"/out/feeder4.txt"}, {}}, "Exported to /out/feeder4.txt"},
        {{{"/out/a.txt", "/out/b.txt", "/out/c.txt"}, {}},
         "Exported a.txt, b.txt and c.txt to /out"},
        {{{"/out/a.txt"}, {"/out/b.txt"}}, "Exported to /out/a.txt; b.txt failed"},
        {{{}, {"/out/a.txt", "/out/b.txt"}}, "Export failed: a.txt and b.txt"},
        {{}, ""}, // cancelled: the status bar says "Ready"
    };
    for (const auto& c : cases)
        EXPECT_EQ(exportTestsStatusText(c.result), c.text) << c.text;
}

TEST_F(ExportStatus, ExportTestToTextFileNamesTheFileInTheStatusBar) {
    const std::filesystem::path out = dir.path() / "out";
    std::filesystem::create_directories(out / "b.txt"); // a folder where b's text would go
    for (const char* name : {"a.tst-lumo", "b.tst-lumo"})
        std::filesystem::copy_file(sampleRecordPath(), dir.file(name));
    ASSERT_TRUE(startApp());
    // The answer below captures this by reference, so one answer serves both exports, each with
    // its own choice.
    std::vector<std::string> pick; // the file names the "user" selects before OK
    dialogs.answer<ZedOpenFileDlg>([&](ZedOpenFileDlg& dlg) {
        dlg.show(); // lists the record folder
        for (int row = 0; row < dlg.list()->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = dlg.list()->topLevelItem(row);
            const std::string name = item->text(0).toStdString();
            // Set for every row, chosen or not, so that a selection the dialog made itself cannot
            // add a file.
            item->setSelected(std::find(pick.begin(), pick.end(), name) != pick.end());
        }
        dlg.OnOK();
        dlg.hide();
        // The dialog's own result decides: if OnOK() did not accept the choice, the command sees a
        // cancelled dialog.
        return dlg.QDialog::result() == QDialog::Accepted;
    });

    auto exportRows = [&](std::vector<std::string> names) {
        // The choice and the folder must be in place before the command runs, because the dialogs
        // are answered inside OnCommand(). The message is read as soon as it returns.
        pick = std::move(names);
        ui.folders = {out.string()};
        frame().OnCommand(cmd::ExportText);
        return frame().messagePane()->text().toStdString();
    };
    EXPECT_EQ(exportRows({"a.tst-lumo"}), "Exported to " + (out / "a.txt").string());
    EXPECT_TRUE(std::filesystem::is_regular_file(out / "a.txt"));
    // a.txt is there from the first export and is written again, while the folder named b.txt
    // makes the other file fail; one failure does not keep the good file out of the message.
    EXPECT_EQ(exportRows({"a.tst-lumo", "b.tst-lumo"}),
              "Exported to " + (out / "a.txt").string() + "; b.txt failed");
}

} // namespace
} // namespace lumo::test
