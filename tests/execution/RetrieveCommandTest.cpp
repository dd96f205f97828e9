// The main window's "Retrieve Test Record From Device..." against the simulator: the
// application's device link talks to it on a pseudo-terminal.
#include "app/CommandIds.h"
#include "execution/CTestDlg.h"
#include "execution/CXferDlg.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/AppOnSimulator.h"
#include "tools/lumo-devsim/SimRecord.h"

#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
    dialogs.answer<CTestDlg>([&](CTestDlg& dlg) {
        rows = dlg.list()->topLevelItemCount();
        if (rows < 2) return false;
        dlg.list()->topLevelItem(1)->setSelected(true);
        dialogs.answer<CXferDlg>([](CXferDlg& x) {
            x.itemPauseMs = 0;
            return x.exec() == QDialog::Accepted;
        });
        dlg.OnDownload();
        return dlg.result() == QDialog::Accepted;
    });
    ui.folders.push_back(folder);
    app->mainFrame()->OnCommand(cmd::RetrieveTest);

    EXPECT_EQ(rows, 2);
    const std::string expected =
        (fs::path(folder) / recordFileName("", zed().directory[1])).string();
    EXPECT_EQ(app->document().GetPathName(), expected);
    EXPECT_TRUE(app->document().recordsLoaded);
    EXPECT_EQ(app->document().records[0].deviceBlock, sim::makeRecord(5, 3).block);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    EXPECT_EQ(app->mainFrame()->messagePane()->text().toStdString(),
              "1 record saved in " + fs::canonical(folder).string());
}

TEST_F(RetrieveCommand, ADownloadThatFailsPartWaySaysWhatWasSavedAndWhatNot) {
    dialogs.answer<CTestDlg>([&](CTestDlg& dlg) {
        for (int i = 0; i < dlg.list()->topLevelItemCount(); ++i)
            dlg.list()->topLevelItem(i)->setSelected(true);
        dialogs.answer<CXferDlg>([](CXferDlg& x) {
            x.itemPauseMs = 0;
            // A record the device no longer holds, between the two it has.
            x.itemNumbers.insert(x.itemNumbers.begin() + 1, 9);
            x.itemFileNames.insert(x.itemFileNames.begin() + 1, "nine.tst-lumo");
            return x.exec() == QDialog::Accepted;
        });
        dlg.OnDownload();
        return dlg.result() == QDialog::Accepted;
    });
    ui.folders.push_back(folder);
    frame().OnCommand(cmd::RetrieveTest);
    EXPECT_EQ(frame().messagePane()->text().toStdString(),
              "2 of 3 records saved in " + fs::canonical(folder).string() +
                  "; record 9 failed: Can't load test 9, test 009 not found");
    EXPECT_FALSE(fs::exists(fs::path(folder) / "nine.tst-lumo"));
}

TEST_F(RetrieveCommand, NothingOpensWhenNoFileWasSaved) {
    bool shown = false;
    dialogs.answer<CTestDlg>([&](CTestDlg& dlg) {
        shown = true;
        dlg.list()->topLevelItem(0)->setSelected(true);
        dlg.OnDownload(); // the folder browser is cancelled
        return dlg.result() == QDialog::Accepted;
    });
    dialogs.runModal<CXferDlg>(); // it asks for the folder first
    app->mainFrame()->OnCommand(cmd::RetrieveTest);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(app->document().recordsLoaded);
    EXPECT_TRUE(ui.messages.empty());

    // A device that does not answer: the directory read says so and no dialog opens.
    simulator.unplug();
    shown = false;
    app->mainFrame()->OnCommand(cmd::RetrieveTest);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(ui.messages.empty());
}

// With the automatic export on, every downloaded record exports under its own name as it is
// saved: its XML and its report workbook beside it, nothing without a name.
class RetrieveWithExport : public RetrieveCommand {
  protected:
    void configure() override {
        store.writeInt("Settings", "AutoExportXml", 1);
        store.writeInt("Settings", "AutoExportExcel", 1);
    }
};

TEST_F(RetrieveWithExport, EachDownloadedRecordExportsUnderItsOwnName) {
    dialogs.answer<CTestDlg>([&](CTestDlg& dlg) {
        for (int i = 0; i < dlg.list()->topLevelItemCount(); ++i)
            dlg.list()->topLevelItem(i)->setSelected(true);
        dialogs.answer<CXferDlg>([](CXferDlg& x) {
            x.itemPauseMs = 0;
            return x.exec() == QDialog::Accepted;
        });
        dlg.OnDownload();
        return dlg.result() == QDialog::Accepted;
    });
    ui.folders.push_back(folder);
    frame().OnCommand(cmd::RetrieveTest);
    // The XML carries the assessment: each export follows the library's answer.
    ASSERT_TRUE(waitUntil([&] { return app->heldExports().size() == 0; }));

    for (int i = 0; i < 2; ++i) {
        const std::string name = recordFileName("", zed().directory[i]);
        const std::string stem = name.substr(0, name.rfind('.'));
        EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "Xml" / (stem + ".xml"))) << stem;
        EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "Excel" / (stem + ".xlsx"))) << stem;
    }
    EXPECT_FALSE(fs::exists(fs::path(folder) / "Excel" / ".xlsx"));
    EXPECT_FALSE(fs::exists(fs::path(folder) / "Xml" / ".xml"));
    for (const auto& m : ui.messages)
        ADD_FAILURE() << m.caption << ": " << m.text;
}

// An export that fails for every record does not stop the download with a box a record: the
// records are saved, and one message after the download names each record and what went
// wrong.
TEST_F(RetrieveWithExport, ExportTroubleIsToldOnceAfterTheDownload) {
    std::ofstream(fs::path(folder) / "Excel") << "a file where the workbooks' folder would go";
    dialogs.answer<CTestDlg>([&](CTestDlg& dlg) {
        for (int i = 0; i < dlg.list()->topLevelItemCount(); ++i)
            dlg.list()->topLevelItem(i)->setSelected(true);
        dialogs.answer<CXferDlg>([&](CXferDlg& x) {
            x.itemPauseMs = 0;
            const bool accepted = x.exec() == QDialog::Accepted;
            EXPECT_TRUE(ui.messages.empty()) << "no box while the download runs";
            return accepted;
        });
        dlg.OnDownload();
        return dlg.result() == QDialog::Accepted;
    });
    ui.folders.push_back(folder);
    frame().OnCommand(cmd::RetrieveTest);

    // The summary comes first, once the library answered for each record; the record opened
    // afterwards exports again and may say so.
    ASSERT_TRUE(waitUntil([&] { return !ui.messages.empty(); }));
    const std::string& text = ui.messages[0].text;
    EXPECT_EQ(text.rfind("The automatic export after the download:\n", 0), 0u) << text;
    for (int i = 0; i < 2; ++i) {
        const std::string name = recordFileName("", zed().directory[i]);
        EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / name)) << name;
        EXPECT_NE(text.find("\n" + name + ": "), std::string::npos) << text;
    }
}

} // namespace
} // namespace lumo::test
