// The record editor in the main window, offscreen: Edit Test opened by a double-click on the
// view (header edits reach the report and the saved file, Cancel changes nothing, the note
// pad's OK stays), without a device, and Override Test Data on a test page and on the summary.
#include "app/COdoView.h"
#include "app/CSortListCtrl.h"
#include "app/CommandIds.h"
#include "execution/EditCommands.h"
#include "execution/dlgEditTest.h"
#include "execution/dlgTestNote.h"
#include "execution/dlgTestOverride.h"
#include "records/ByteIO.h"
#include "report/RecordingCanvas.h"
#include "tests/support/AppOnSimulator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EditRecord : public AppOnSimulator {
  protected:
    // Opens a copy of a sample record (three tests, X1-X5, X2-X5, X3-X5, with a plan).
    void open(const std::string& sample = "feeder4-planned.tst-lumo") {
        file = (dir.path() / "edited.tst-lumo").string();
        fs::copy_file(fs::path(LUMO_SAMPLES_DIR) / sample, file,
                      fs::copy_options::overwrite_existing);
        ASSERT_TRUE(app->OpenDocumentFile(file));
        original = savedBytes();
    }
    luTest& record() { return app->document().records[0]; }
    COdoView& view() { return *frame().view(); }
    void doubleClick() { QTest::mouseDClick(&view(), Qt::LeftButton); }

    // The texts the view draws on a page.
    std::vector<std::string> pageTexts(int page) {
        RecordingCanvas canvas;
        view().m_bPrinting = 0;
        view().DrawReportPage(canvas, Rect{0, 0, 1000, 1300}, page);
        std::vector<std::string> texts;
        for (const DrawOp& op : canvas.ops())
            if (op.kind == DrawOp::Text || op.kind == DrawOp::TextOut) texts.push_back(op.text);
        return texts;
    }
    bool pageShows(int page, const std::string& text) {
        const auto texts = pageTexts(page);
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return t.find(text) != std::string::npos; });
    }
    // The record as a save writes it now.
    std::string savedBytes() {
        const std::string copy = (dir.path() / "bytes.tst-lumo").string();
        EXPECT_TRUE(record().save(copy));
        return readBytes(copy);
    }
    // The record as a save writes it, read back.
    luTest savedAndReloaded() {
        const std::string copy = (dir.path() / "saved.tst-lumo").string();
        EXPECT_TRUE(record().save(copy));
        luTest back;
        EXPECT_TRUE(back.load(copy, false));
        return back;
    }
    int pageOf(int kind, int test = -1) {
        const auto& pages = app->document().pages;
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i].kind == kind && (test < 0 || pages[i].test == test))
                return static_cast<int>(i);
        return -1;
    }

    std::string file;
    std::string original; // the record as a save wrote it after opening
};

TEST_F(EditRecord, DoubleClickOpensTheEditorAndOkRewritesTheReport) {
    open();
    ASSERT_FALSE(pageShows(pageOf(kPageSummary), "Southgate Power"));
    int opened = 0;
    editCommands->runEditDialog = [&](dlgEditTest& dlg) {
        ++opened;
        EXPECT_EQ(dlg.windowTitle().toStdString(), "Edit Test");
        // The simulator answered: every test can be repeated; three rows of ten shown.
        EXPECT_TRUE(dlg.deviceAnswered());
        EXPECT_EQ(dlg.deviceModelType(), 2);
        for (int r = 0; r < kEditFormRows; ++r) {
            EXPECT_EQ(dlg.row(r).primary->isVisibleTo(&dlg), r < 3) << r;
            EXPECT_EQ(dlg.row(r).repeat->isEnabled(), r < 3) << r;
        }
        EXPECT_FALSE(dlg.repeatTestsButton()->isEnabled());
        EXPECT_EQ(dlg.headerBox(EditHeaderBox::Company)->text().toStdString(),
                  "Northfield Utility");
        dlg.headerBox(EditHeaderBox::Company)->setText("Southgate Power");
        dlg.row(1).primary->setText("600.7");
        dlg.kneeMarker()->setCurrentIndex(2);
        dlg.okButton()->click();
        return dlg.result() == QDialog::Accepted;
    };
    doubleClick();
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(record().company, "Southgate Power");
    EXPECT_EQ(record().tests[1].nNamePlateNum, 600);
    EXPECT_EQ(record().plan.rows[1].nNamePlateNum, 600.7);
    EXPECT_EQ(record().kneetype, 3);
    EXPECT_TRUE(app->document().IsModified());
    EXPECT_TRUE(pageShows(pageOf(kPageSummary), "Southgate Power"));
    // Header, nameplate and knee method went into the device block: a save keeps them.
    const luTest back = savedAndReloaded();
    EXPECT_EQ(back.company, "Southgate Power");
    EXPECT_EQ(back.tests[1].nNamePlateNum, 600);
    EXPECT_EQ(back.kneetype, 3);
}

TEST_F(EditRecord, CancelChangesNothing) {
    open();
    const std::string before = savedAndReloaded().company;
    editCommands->runEditDialog = [&](dlgEditTest& dlg) {
        dlg.headerBox(EditHeaderBox::Company)->setText("Other");
        dlg.row(0).secondary->setText("1");
        dlg.tapOrderList()->topLevelItem(0)->setSelected(true);
        dlg.OnTapStep(1);
        dlg.cancelButton()->click();
        return dlg.result() == QDialog::Accepted;
    };
    doubleClick();
    EXPECT_FALSE(app->document().IsModified());
    EXPECT_TRUE(savedBytes() == original);
    EXPECT_EQ(before, record().company);
}

TEST_F(EditRecord, TheNotePadsOkStaysAfterCancel) {
    open();
    record().testnote = "old";
    editCommands->runEditDialog = [&](dlgEditTest& dlg) {
        // The note pad's Cancel first, then its OK.
        dlg.runNoteDialog = [](dlgTestNote& note) {
            EXPECT_EQ(note.windowTitle().toStdString(), "Test Note");
            EXPECT_EQ(note.editor()->toPlainText().toStdString(), "old");
            note.editor()->setPlainText("ignored");
            note.cancelButton()->click();
            return note.result() == QDialog::Accepted;
        };
        dlg.OnNotepad();
        EXPECT_EQ(record().testnote, "old");
        dlg.runNoteDialog = [](dlgTestNote& note) {
            note.editor()->setPlainText("line one\nline two");
            note.okButton()->click();
            return note.result() == QDialog::Accepted;
        };
        dlg.OnNotepad();
        dlg.headerBox(EditHeaderBox::Company)->setText("Not kept");
        dlg.reject();
        return false;
    };
    doubleClick();
    // The record keeps CR LF line ends; the header edit went with Cancel.
    EXPECT_EQ(record().testnote, "line one\r\nline two");
    EXPECT_EQ(record().company, "Northfield Utility");
    EXPECT_TRUE(app->document().IsModified());
}

TEST_F(EditRecord, WithoutADeviceEditingWorksAndNothingCanBeRepeated) {
    open();
    server.Stop();
    editCommands->runEditDialog = [&](dlgEditTest& dlg) {
        EXPECT_FALSE(dlg.deviceAnswered());
        for (int r = 0; r < 3; ++r)
            EXPECT_FALSE(dlg.row(r).repeat->isEnabled()) << r;
        EXPECT_FALSE(dlg.repeatTestsButton()->isEnabled());
        dlg.headerBox(EditHeaderBox::Station)->setText("West 9");
        dlg.OnOK();
        return dlg.result() == QDialog::Accepted;
    };
    doubleClick();
    EXPECT_EQ(record().station, "West 9");
    // No message: the attention exchange asked quietly.
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(EditRecord, RepeatRuleAndNothingSelectedToRun) {
    open();
    int runs = 0;
    editCommands->runRepeat = [&](const RepeatRequest&,
                                  std::array<std::uint8_t, kDeviceBlockSize>&) {
        ++runs;
        return 0;
    };
    editCommands->runEditDialog = [&](dlgEditTest& dlg) {
        const dlgEditTest::RowControls& row = dlg.row(2);
        EXPECT_FALSE(row.ratio->isEnabled());
        row.repeat->click();
        EXPECT_TRUE(row.ratio->isEnabled());
        EXPECT_TRUE(row.excitation->isEnabled());
        EXPECT_TRUE(row.voltage->isEnabled());
        EXPECT_TRUE(dlg.repeatTestsButton()->isEnabled());
        // Neither test box: nothing to run.
        row.ratio->click();
        row.excitation->click();
        dlg.repeatTestsButton()->click();
        EXPECT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(runs, 0);
        // A run that is cancelled leaves the dialog open and the record as it was.
        row.ratio->click();
        dlg.repeatTestsButton()->click();
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(dlg.result() != QDialog::Accepted);
        row.repeat->click();
        EXPECT_FALSE(row.ratio->isEnabled());
        EXPECT_FALSE(dlg.repeatTestsButton()->isEnabled());
        dlg.reject();
        return false;
    };
    doubleClick();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "No tests selected to run");
    EXPECT_FALSE(app->document().IsModified());
}

TEST_F(EditRecord, RepeatedTestsReplaceTheirEntriesFromTheRun) {
    open();
    const luTest before = record();
    // A run of test 3 alone: its entry comes back as plan row 0 of the run's block, here with
    // test 1's curve.
    const std::array<std::uint8_t, kDeviceBlockSize> run = before.deviceBlock;
    const std::size_t entry0 = kTestEntryBase, entry2 = kTestEntryBase + 2 * kTestEntrySize;
    std::vector<int> items;
    editCommands->runRepeat = [&](const RepeatRequest& request,
                                  std::array<std::uint8_t, kDeviceBlockSize>& block) {
        items = request.items;
        EXPECT_EQ(request.plan.nTests, 1);
        EXPECT_EQ(request.plan.rows[0].nTapConnection, before.tests[2].nTapConnection - 1);
        block = run;
        return 1;
    };
    editCommands->runEditDialog = [&](dlgEditTest& dlg) {
        dlg.row(2).repeat->click();
        dlg.headerBox(EditHeaderBox::Circuit)->setText("Feeder 5");
        dlg.repeatTestsButton()->click();
        return dlg.result() == QDialog::Accepted;
    };
    doubleClick();
    EXPECT_EQ(items, std::vector<int>{2});
    // Test 3 carries the run's entry (test 1's curve), its knees computed from it; the others
    // are untouched; the form's edits went in too.
    EXPECT_TRUE(std::equal(record().deviceBlock.begin() + static_cast<std::ptrdiff_t>(entry2),
                           record().deviceBlock.begin() +
                               static_cast<std::ptrdiff_t>(entry2 + kDevicePoints * 4),
                           run.begin() + static_cast<std::ptrdiff_t>(entry0)));
    EXPECT_NE(before.tests[2].fKneeVtg45, before.tests[0].fKneeVtg45);
    EXPECT_EQ(record().tests[2].fKneeVtg45, before.tests[0].fKneeVtg45);
    EXPECT_EQ(record().tests[2].fKneeCur10, before.tests[0].fKneeCur10);
    EXPECT_EQ(record().tests[0].fKneeVtg45, before.tests[0].fKneeVtg45);
    EXPECT_EQ(record().tests[1].fKneeVtg45, before.tests[1].fKneeVtg45);
    EXPECT_EQ(record().circuit, "Feeder 5");
    EXPECT_TRUE(app->document().IsModified());
}

TEST_F(EditRecord, DoubleClickDuringAnOverlayOpensNothing) {
    const std::string a = (dir.path() / "a.tst-lumo").string(),
                      b = (dir.path() / "b.tst-lumo").string();
    fs::copy_file(fs::path(LUMO_SAMPLES_DIR) / "three-taps.tst-lumo", a);
    fs::copy_file(fs::path(LUMO_SAMPLES_DIR) / "feeder4-planned.tst-lumo", b);
    app->overlay = {true, 2, {a, b}};
    ASSERT_TRUE(app->OpenDocumentFile(a));
    app->overlay.on = false;
    int opened = 0;
    editCommands->runEditDialog = [&](dlgEditTest&) { return ++opened, false; };
    doubleClick();
    EXPECT_EQ(opened, 0);
}

// Override Test Data: the dialog's values go through the record's override, on the test of
// the page shown; a page without a test of its own asks for the test.
TEST_F(EditRecord, OverrideChangesAPointOfTheShownTestAndItsKnees) {
    open();
    const luTest before = record();
    app->document().currentPage = pageOf(kPageTest, 1);
    ASSERT_GE(app->document().currentPage, 0);
    int shown = 0;
    editCommands->runOverrideDialog = [&](dlgTestOverride& dlg) {
        ++shown;
        EXPECT_EQ(dlg.windowTitle().toStdString(), "Override Test Data");
        EXPECT_EQ(dlg.chosenTest(), -1);
        EXPECT_EQ(dlg.pointBox()->text().toStdString(), "0");
        // A voltage the block cannot hold keeps the dialog open.
        dlg.pointBox()->setText("32");
        dlg.currentBox()->setText("0.5");
        dlg.voltageBox()->setText("7000");
        dlg.okButton()->click();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        dlg.voltageBox()->setText("900");
        dlg.okButton()->click();
        return dlg.result() == QDialog::Accepted;
    };
    frame().OnCommand(cmd::OverrideData);
    ASSERT_EQ(shown, 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "voltage \"7000\" is not a number from 0 to 6553.5 V");
    // Point 32 is the first of the block's entry; 900 V in tenths.
    const std::size_t at = kTestEntryBase + kTestEntrySize + 2;
    EXPECT_EQ(record().deviceBlock[at] | record().deviceBlock[at + 1] << 8, 9000);
    EXPECT_NE(record().tests[1].fKneeVtg45, before.tests[1].fKneeVtg45);
    EXPECT_EQ(record().tests[0].fKneeVtg45, before.tests[0].fKneeVtg45);
    EXPECT_EQ(record().tests[2].fKneeVtg45, before.tests[2].fKneeVtg45);
    EXPECT_TRUE(app->document().IsModified());
}

TEST_F(EditRecord, OverrideOnTheSummaryAsksForTheTest) {
    open();
    const luTest before = record();
    app->document().currentPage = pageOf(kPageSummary);
    editCommands->runOverrideDialog = [&](dlgTestOverride& dlg) {
        EXPECT_EQ(dlg.testList()->count(), 3);
        EXPECT_EQ(dlg.testList()->itemText(2).toStdString(), "Test 3 (X3-X5)");
        dlg.testList()->setCurrentIndex(2);
        dlg.pointBox()->setText("32");
        dlg.currentBox()->setText("0.5");
        dlg.voltageBox()->setText("900");
        dlg.okButton()->click();
        return dlg.result() == QDialog::Accepted;
    };
    frame().OnCommand(cmd::OverrideData);
    const std::size_t at = kTestEntryBase + 2 * kTestEntrySize + 2;
    EXPECT_EQ(record().deviceBlock[at] | record().deviceBlock[at + 1] << 8, 9000);
    EXPECT_EQ(record().tests[1].fKneeVtg45, before.tests[1].fKneeVtg45);
}

TEST_F(EditRecord, OverrideRefusesALegacyTextRecordAndCancelChangesNothing) {
    open();
    int shown = 0;
    editCommands->runOverrideDialog = [&](dlgTestOverride& dlg) {
        ++shown;
        dlg.pointBox()->setText("3");
        dlg.reject();
        return false;
    };
    frame().OnCommand(cmd::OverrideData);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(app->document().IsModified());
    EXPECT_TRUE(savedBytes() == original);

    record().isLegacyText = 1;
    frame().OnCommand(cmd::OverrideData);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "A record read from a legacy text file has no device data to override");
}

} // namespace
} // namespace lumo::test
