// The window's edits as versions of the record in the library, on each engine: Edit Test and
// Override Test Data, then a save, leave the record as taken and the edited one, the second
// naming what changed (the header field, the point's old and new current and volts), and the
// summary page of the record and CT History say "edited on DATE by USER: ..." once the library
// answered.

#include "app/CSortListCtrl.h"
#include "app/CommandIds.h"
#include "app/CtHistoryPage.h"
#include "app/JobReportCommand.h"
#include "app/ZedOpenFileDlg.h"
#include "core/AtomicFile.h"
#include "execution/EditCommands.h"
#include "execution/dlgEditTest.h"
#include "execution/dlgTestOverride.h"
#include "export/OutputKinds.h"
#include "library/RecordLibrary.h"
#include "library/RecordVersions.h"
#include "report/PageList.h"
#include "report/RecordingCanvas.h"
#include "report/ReportPage.h"
#include "tests/library/TestLibraries.h"
#include "tests/support/AppFixture.h"
#include "tests/support/EnvGuard.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace lumo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class EditVersions : public AppFixture, public ::testing::WithParamInterface<LibraryEngine> {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (!lib.ready()) {
            if (std::getenv("LUMO_TEST_PG_URL")) FAIL() << lib.skipReason();
            GTEST_SKIP() << lib.skipReason();
        }
        store.writeString("Settings", "LibraryUrl", lib.url());
        makeApp();
        editCommands = std::make_unique<EditCommands>(*app);
        ASSERT_TRUE(startApp());
        file = dir.file("edited.tst-lumo");
        fs::copy_file(fs::path(LUMO_SAMPLES_DIR) / "feeder4-planned.tst-lumo", file);
        ASSERT_TRUE(app->OpenDocumentFile(file));
        ASSERT_TRUE(settled());
    }
    void TearDown() override {
        if (app) app->mainFrame()->hide();
        editCommands.reset();
        AppFixture::TearDown();
    }
    bool settled() {
        return waitUntil([&] {
            if (!app->library().feeder().waitIdle(0ms)) return false;
            QCoreApplication::processEvents();
            return app->library().feeder().waitIdle(0ms);
        });
    }
    // The texts of the summary page as the window draws it.
    std::string summaryTexts() {
        const auto& pages = app->document().pages;
        int summary = -1;
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i].kind == kPageSummary) summary = static_cast<int>(i);
        RecordingCanvas canvas;
        DrawReportPage(canvas, app->document(), Rect{0, 0, 1400, 1000}, summary, false, {}, {});
        std::string texts;
        for (const DrawOp& op : canvas.ops())
            if (op.kind == DrawOp::Text || op.kind == DrawOp::TextOut) texts += op.text + "\n";
        return texts;
    }
    // The edited record chosen in the Open Test dialog of the next batch command.
    void chooseEdited() {
        dialogs.answer<ZedOpenFileDlg>([](ZedOpenFileDlg& dlg) {
            dlg.show();
            for (int i = 0; i < dlg.list()->GetItemCount(); ++i)
                if (dlg.list()->topLevelItem(i)->text(0).startsWith("edited."))
                    dlg.list()->topLevelItem(i)->setSelected(true);
            dlg.OnOK();
            return dlg.QDialog::result() == QDialog::Accepted;
        });
    }
    std::vector<RecordVersion> versions() {
        RecordLibrary library(*parseLibraryUrl(lib.url()).location);
        EXPECT_TRUE(library.open()) << library.error();
        auto kept = RecordVersions(library).of(fs::absolute(file).lexically_normal().string());
        EXPECT_TRUE(kept) << library.error();
        return kept.value_or(std::vector<RecordVersion>{});
    }

    EnvGuard data{"XDG_DATA_HOME", dir.file("data").c_str()};
    TestLibrary lib{GetParam()};
    std::unique_ptr<EditCommands> editCommands;
    std::string file;
};

TEST_P(EditVersions, EditTestAndOverrideSavedAreANewVersionThatNamesTheirChanges) {
    dialogs.answer<dlgEditTest>([](dlgEditTest& dlg) {
        dlg.headerBox(EditHeaderBox::Station)->setText("Substation 14");
        dlg.okButton()->click();
        return dlg.result() == QDialog::Accepted;
    });
    ASSERT_TRUE(app->commands().run(cmd::EditRecord));
    dialogs.answer<dlgTestOverride>([](dlgTestOverride& dlg) {
        dlg.testList()->setCurrentIndex(0);
        dlg.pointBox()->setText("2");
        dlg.currentBox()->setText("0.5");
        dlg.voltageBox()->setText("200");
        dlg.okButton()->click();
        return dlg.result() == QDialog::Accepted;
    });
    ASSERT_TRUE(app->commands().run(cmd::OverrideData));
    // Not saved yet: the library knows the record as it was opened.
    ASSERT_TRUE(settled());
    EXPECT_EQ(versions().size(), 1u);

    ASSERT_TRUE(app->commands().run(cmd::FileSave));
    ASSERT_TRUE(settled());
    ASSERT_EQ(app->library().feeder().lastError(), "");
    auto kept = versions();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(kept[0].changes.empty());
    EXPECT_EQ(kept[1].changes,
              (std::vector<std::string>{"station: Substation 12 \u2192 Substation 14",
                                        "test 1 point 2: 0.0012 A, 3.7 V \u2192 0.5 A, 200 V"}));
    EXPECT_FALSE(kept[1].user.empty());
    EXPECT_NE(kept[0].hash, kept[1].hash);
    const std::string edited = "edited on " + kept[1].time.substr(0, 10) + " by " + kept[1].user +
                               ": station: Substation 12 \u2192 Substation 14; test 1 point 2: "
                               "0.0012 A, 3.7 V \u2192 0.5 A, 200 V";
    EXPECT_NE(summaryTexts().find(edited), std::string::npos) << summaryTexts();
    // CT History names the edited record and its edit among its notes.
    {
        RecordLibrary library(*parseLibraryUrl(lib.url()).location);
        std::string error;
        auto read = readCtHistory(library, "Acme Transformer", "SN 48213-7", {}, error);
        ASSERT_TRUE(read) << error;
        CtHistoryPageData page;
        page.records = std::move(read->records);
        page.history = std::move(read->history);
        page.editNotes = std::move(read->editNotes);
        const auto notes = ctHistoryNotes(page);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find("(edited.tst-lumo): " + edited), std::string::npos) << notes[0];
    }

    // Saved again without an edit: nothing new. Another edit saved tells only itself.
    ASSERT_TRUE(app->commands().run(cmd::FileSave));
    dialogs.answer<dlgEditTest>([](dlgEditTest& dlg) {
        dlg.headerBox(EditHeaderBox::Circuit)->setText("Feeder 5");
        dlg.okButton()->click();
        return dlg.result() == QDialog::Accepted;
    });
    ASSERT_TRUE(app->commands().run(cmd::EditRecord));
    ASSERT_TRUE(app->commands().run(cmd::FileSave));
    ASSERT_TRUE(settled());
    kept = versions();
    ASSERT_EQ(kept.size(), 3u);
    ASSERT_EQ(kept[2].changes.size(), 1u);
    EXPECT_EQ(kept[2].changes[0].rfind("circuit: ", 0), 0u) << kept[2].changes[0];
    // Both edits, oldest first, also when the record is opened again.
    ASSERT_TRUE(app->OpenDocumentFile(file));
    ASSERT_TRUE(settled());
    const std::string texts = summaryTexts();
    const std::size_t first = texts.find(edited), second = texts.find(": circuit: ");
    EXPECT_NE(first, std::string::npos) << texts;
    EXPECT_NE(second, std::string::npos) << texts;
    EXPECT_LT(first, second);
}

// The automatic export after an edited save names that save's edit in the XML, and only the
// edits that made the content exported: the export's question is answered after the add.
TEST_P(EditVersions, TheExportAfterAnEditedSaveCarriesItsEdits) {
    app->settings.autoExport.set(OutputKind::Xml);
    const std::string xml = dir.file("Xml/edited.xml");
    const auto exported = [&] {
        return waitUntil([&] { return app->heldExports().size() == 0; }) && settled();
    };
    ASSERT_TRUE(app->commands().run(cmd::FileSave));
    ASSERT_TRUE(exported());
    ASSERT_TRUE(fs::exists(xml));
    EXPECT_EQ(readWholeFile(xml).value_or("").find("<edits>"), std::string::npos);

    dialogs.answer<dlgEditTest>([](dlgEditTest& dlg) {
        dlg.headerBox(EditHeaderBox::Station)->setText("Substation 14");
        dlg.okButton()->click();
        return dlg.result() == QDialog::Accepted;
    });
    ASSERT_TRUE(app->commands().run(cmd::EditRecord));
    ASSERT_TRUE(app->commands().run(cmd::FileSave));
    ASSERT_TRUE(exported());
    const auto kept = versions();
    ASSERT_FALSE(kept.empty());
    const std::string text = readWholeFile(xml).value_or("");
    const std::size_t edits = text.find("<edits>");
    ASSERT_NE(edits, std::string::npos) << text;
    EXPECT_NE(text.find("edited on " + kept.back().time.substr(0, 10) + " by " + kept.back().user +
                            ": station: Substation 12 \u2192 Substation 14",
                        edits),
              std::string::npos)
        << text;

    // Export Selected of the same record names its edits as well.
    fs::remove(xml);
    chooseEdited();
    frame().OnCommand(cmd::ExportSelected);
    const std::string selected = readWholeFile(xml).value_or("");
    EXPECT_NE(selected.find("<edits>"), std::string::npos) << selected;
    EXPECT_NE(selected.find(": station: Substation 12 \u2192 Substation 14"), std::string::npos)
        << selected;

    // So does the record's part of the job report.
    chooseEdited();
    JobReportContext context{
        store,
        dialogs,
        {},
        [] { return std::optional<std::string>(""); },
        [this](const std::string&) { return std::optional<std::string>(dir.file("job.pdf")); },
        LUMO_BIN_DIR,
        {},
        {},
        {},
        [this](const std::vector<std::string>& files, const std::function<bool()>& aborted,
               std::string& error) { return waitForEdits(app->library(), files, aborted, error); }};
    ASSERT_TRUE(RunJobReport(context, app->appInfo, &frame()).written);
    std::string pdf;
    if (std::FILE* p =
            ::popen(("pdftotext '" + dir.file("job.pdf") + "' - 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            pdf.append(buf, n);
        ::pclose(p);
    }
    EXPECT_NE(pdf.find("edited on " + kept.back().time.substr(0, 10)), std::string::npos) << pdf;
}

// A record no edit made says nothing of edits.
TEST_P(EditVersions, ARecordAsMeasuredSaysNoEdit) {
    EXPECT_EQ(summaryTexts().find("edited on"), std::string::npos) << summaryTexts();
}

INSTANTIATE_TEST_SUITE_P(Engines, EditVersions,
                         ::testing::Values(LibraryEngine::SQLite, LibraryEngine::PostgreSQL),
                         [](const auto& info) { return engineName(info.param); });

} // namespace
} // namespace lumo::test
