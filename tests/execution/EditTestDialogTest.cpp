// The record editor in the main window, offscreen: Edit Test opened by a double-click on the
// view (header edits reach the report and the saved file, Cancel changes nothing, the note
// pad's OK stays, a rated record keeps its assessment), without a device, Repeat Tests run
// on the simulator through the Run Test dialog, and Override Test Data on a test page and on
// the summary.
#include "app/COdoView.h"
#include "app/CSortListCtrl.h"
#include "app/CommandIds.h"
#include "app/settings/RatingLibrary.h"
#include "core/CFormat.h"
#include "execution/EditCommands.h"
#include "execution/dlgEditTest.h"
#include "execution/dlgRunTest.h"
#include "execution/dlgTestNote.h"
#include "execution/dlgTestOverride.h"
#include "records/ByteIO.h"
#include "records/CtRating.h"
#include "records/ExcitationAnalysis.h"
#include "report/RecordingCanvas.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/AppOnSimulator.h"
#include "tests/support/EnvGuard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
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
        EXPECT_TRUE(back.load(copy, RecordSettings{}));
        return back;
    }
    int pageOf(int kind, int test = -1) {
        const auto& pages = app->document().pages;
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i].kind == kind && (test < 0 || pages[i].test == test))
                return static_cast<int>(i);
        return -1;
    }

    std::vector<std::uint8_t> entryOf(const luTest& r, int k) {
        const auto from = r.deviceBlock.begin() + static_cast<long>(kTestEntryBase) +
                          static_cast<long>(kTestEntrySize) * k;
        return {from, from + static_cast<long>(kTestEntrySize)};
    }

    // The rating library of this test alone: a record's assessment comes from it.
    EnvGuard ratings{"XDG_DATA_HOME", dir.file("data").c_str()};
    std::string file;
    std::string original; // the record as a save wrote it after opening
};

// Plays the operator of a Run Test dialog on a timer: Start Test whenever it can be pressed,
// Ok whenever the prompt asks for it.
class RunOperator {
  public:
    explicit RunOperator(dlgRunTest& dlg) {
        QObject::connect(&timer_, &QTimer::timeout, [&dlg] {
            if (!dlg.isVisible()) return;
            if (dlg.startButton()->isEnabled()) dlg.startButton()->click();
            if (dlg.okButton()->isEnabled() && !dlg.promptLabel()->text().isEmpty())
                dlg.okButton()->click();
        });
        timer_.start(10);
    }

  private:
    QTimer timer_;
};

TEST_F(EditRecord, DoubleClickOpensTheEditorAndOkRewritesTheReport) {
    open();
    ASSERT_FALSE(pageShows(pageOf(kPageSummary), "Southgate Power"));
    int opened = 0;
    dialogs.answer<dlgEditTest>([&](dlgEditTest& dlg) {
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
        // The rows keep together under their headings; they do not spread down the height of
        // the tap order list beside them.
        dlg.show();
        QCoreApplication::processEvents();
        EXPECT_LT(dlg.row(0).primary->y() - dlg.tapOrderList()->y(),
                  3 * dlg.row(0).primary->height());
        EXPECT_LT(dlg.row(2).primary->y() - dlg.row(0).primary->y(),
                  3 * dlg.row(0).primary->height());
        // Each note shows whole, however small the screen the dialog opens on.
        for (int r = 0; r < 3; ++r) {
            const QLineEdit* note = dlg.row(r).note;
            EXPECT_LE(note->fontMetrics().horizontalAdvance(note->text()),
                      note->contentsRect().width() - 4)
                << note->text().toStdString();
        }
        EXPECT_EQ(dlg.headerBox(EditHeaderBox::Company)->text().toStdString(),
                  "Northfield Utility");
        dlg.headerBox(EditHeaderBox::Company)->setText("Southgate Power");
        dlg.row(1).primary->setText("600.7");
        dlg.kneeMarker()->setCurrentIndex(2);
        dlg.okButton()->click();
        return dlg.result() == QDialog::Accepted;
    });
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

// A typo in a number box names its row and box and keeps the dialog open; the header boxes
// take no more than the record keeps, and the serial number and operator can be typed.
TEST_F(EditRecord, TyposAreRefusedAndHeaderBoxesTakeWhatTheRecordKeeps) {
    open();
    dialogs.answer<dlgEditTest>([&](dlgEditTest& dlg) {
        for (const auto box : {EditHeaderBox::Company, EditHeaderBox::Comments,
                               EditHeaderBox::SerialNumber, EditHeaderBox::Operator}) {
            EXPECT_EQ(dlg.headerBox(box)->maxLength(), 20);
            EXPECT_TRUE(dlg.headerBox(box)->isEnabled());
        }
        QTest::keyClicks(dlg.headerBox(EditHeaderBox::SerialNumber), "-B");
        dlg.headerBox(EditHeaderBox::Company)->setText("Northfield Utility Company of Ohio");
        EXPECT_EQ(dlg.headerBox(EditHeaderBox::Company)->text().toStdString(),
                  "Northfield Utility C");
        dlg.row(1).primary->setText("1OO");
        dlg.okButton()->click();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        dlg.row(1).primary->setText("100");
        dlg.row(2).secondary->setText("five");
        dlg.okButton()->click();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        dlg.row(2).secondary->setText("5");
        dlg.okButton()->click();
        return dlg.result() == QDialog::Accepted;
    });
    doubleClick();
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text,
              "Test 2 (X2-X5): nameplate primary \"1OO\" is not a number from 0 to 65535");
    EXPECT_EQ(ui.messages[1].text,
              "Test 3 (X3-X5): nameplate secondary \"five\" is not a number from 0 to 6553.5");
    const luTest back = savedAndReloaded();
    EXPECT_EQ(back.tests[1].nNamePlateNum, 100);
    EXPECT_EQ(back.company, record().company);
    EXPECT_EQ(back.serialnumber, "SN 48213-7-B");
}

// A record without a plan: each row names its tap in a list; a named tap goes into the report
// and the file, and makes the test repeatable on the device.
TEST_F(EditRecord, ARecordWithoutAPlanGetsItsTapsNamed) {
    open("three-taps.tst-lumo");
    dialogs.answer<dlgEditTest>([&](dlgEditTest& dlg) {
        EXPECT_TRUE(dlg.deviceAnswered());
        EXPECT_TRUE(dlg.row(0).tapChoice->isVisibleTo(&dlg));
        EXPECT_FALSE(dlg.row(0).tap->isVisibleTo(&dlg));
        EXPECT_FALSE(dlg.row(3).tapChoice->isVisibleTo(&dlg)); // no fourth test
        EXPECT_EQ(dlg.row(0).tapChoice->count(), 11);
        EXPECT_FALSE(dlg.row(0).repeat->isEnabled());
        dlg.row(0).tapChoice->setCurrentIndex(4); // X1-X5
        emit dlg.row(0).tapChoice->activated(4);
        EXPECT_TRUE(dlg.row(0).repeat->isEnabled());
        EXPECT_FALSE(dlg.row(1).repeat->isEnabled());
        dlg.okButton()->click();
        return dlg.result() == QDialog::Accepted;
    });
    doubleClick();
    EXPECT_EQ(record().tests[0].nTapConnection, 4);
    EXPECT_TRUE(pageShows(pageOf(kPageTest, 0), "X1-X5"));
    const luTest back = savedAndReloaded();
    EXPECT_EQ(back.tests[0].nTapConnection, 4);
    EXPECT_EQ(back.tests[1].nTapConnection, 0);
}

// What is typed is UTF-8; the record keeps its texts in the device's code page. A character
// the code page cannot hold keeps the dialog (and the note pad) open with a message naming
// the field, and nothing is written.
TEST_F(EditRecord, TypedTextsAreStoredInTheCodePageAndAnUnstorableOneIsRefused) {
    open();
    dialogs.answer<dlgEditTest>([&](dlgEditTest& dlg) {
        dialogs.answer<dlgTestNote>([&](dlgTestNote& note) {
            note.editor()->setPlainText("\xE2\x9C\x93");
            note.okButton()->click();
            EXPECT_NE(note.result(), QDialog::Accepted);
            note.editor()->setPlainText("na\xC3\xAFve \xE2\x82\xAC");
            note.okButton()->click();
            return note.result() == QDialog::Accepted;
        });
        dlg.OnNotepad();
        dlg.headerBox(EditHeaderBox::Company)->setText("Soci\xC3\xA9t\xC3\xA9");
        dlg.row(1).note->setText("\xE2\x9C\x93 ok");
        dlg.okButton()->click();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(record().company, "Northfield Utility");
        dlg.row(1).note->setText("Gr\xC3\xBC\xC3\x9F"
                                 "e");
        dlg.okButton()->click();
        return dlg.result() == QDialog::Accepted;
    });
    doubleClick();
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text,
              "Test Note has a character the device cannot store: \"\xE2\x9C\x93\"");
    EXPECT_EQ(ui.messages[1].text,
              "Test note 2 has a character the device cannot store: \"\xE2\x9C\x93\"");
    EXPECT_EQ(record().testnote, "na\xEFve \x80");
    EXPECT_EQ(record().company, "Soci\xE9t\xE9");
    EXPECT_EQ(record().tests[1].szTestNote, "Gr\xFC\xDF"
                                            "e");
    EXPECT_TRUE(pageShows(pageOf(kPageSummary), "Soci\xC3\xA9t\xC3\xA9"));
    EXPECT_EQ(savedAndReloaded().company, "Soci\xE9t\xE9");
    // Opened again, the boxes show the characters.
    dialogs.answer<dlgEditTest>([&](dlgEditTest& dlg) {
        EXPECT_EQ(dlg.headerBox(EditHeaderBox::Company)->text().toStdString(),
                  "Soci\xC3\xA9t\xC3\xA9");
        EXPECT_EQ(dlg.row(1).note->text().toStdString(), "Gr\xC3\xBC\xC3\x9F"
                                                         "e");
        return false;
    });
    doubleClick();
}

// On a 1024x600 screen the form scrolls and its buttons stay on the screen; on a large one the
// whole form shows without scrolling.
TEST_F(EditRecord, OnASmallScreenTheButtonsStayOnIt) {
    open();
    bool shown = false;
    dialogs.answer<dlgEditTest>([&](dlgEditTest& dlg) {
        shown = true;
        const auto* scroll = dlg.findChild<QScrollArea*>();
        if (!scroll) {
            ADD_FAILURE() << "the form is in no scroll area";
            return false;
        }
        dlg.fitToScreen(QRect(0, 0, 1920, 1080));
        dlg.show();
        QCoreApplication::processEvents();
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "room for the whole form";
        dlg.fitToScreen(QRect(0, 0, 1024, 600));
        QCoreApplication::processEvents();
        EXPECT_LE(dlg.height(), 600 - 30);
        EXPECT_LE(dlg.width(), 1024);
        for (const QPushButton* b :
             {dlg.notepadButton(), dlg.repeatTestsButton(), dlg.okButton(), dlg.cancelButton()}) {
            const QRect r(b->mapTo(&dlg, QPoint(0, 0)), b->size());
            EXPECT_TRUE(dlg.rect().contains(r)) << b->text().toStdString();
            EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
        }
        return false;
    });
    doubleClick();
    EXPECT_TRUE(shown);
}

TEST_F(EditRecord, CancelChangesNothing) {
    open();
    const std::string before = savedAndReloaded().company;
    dialogs.answer<dlgEditTest>([&](dlgEditTest& dlg) {
        dlg.headerBox(EditHeaderBox::Company)->setText("Other");
        dlg.row(0).secondary->setText("1");
        dlg.tapOrderList()->topLevelItem(0)->setSelected(true);
        dlg.OnTapStep(1);
        dlg.cancelButton()->click();
        return dlg.result() == QDialog::Accepted;
    });
    doubleClick();
    EXPECT_FALSE(app->document().IsModified());
    EXPECT_TRUE(savedBytes() == original);
    EXPECT_EQ(before, record().company);
}

TEST_F(EditRecord, TheNotePadsOkStaysAfterCancel) {
    open();
    record().testnote = "old";
    dialogs.answer<dlgEditTest>([&](dlgEditTest& dlg) {
        // The note pad's Cancel first, then its OK.
        dialogs.answer<dlgTestNote>([&](dlgTestNote& note) {
            // The note names the record it belongs to: the file it was last read from or
            // written to (the fixture's savedBytes() wrote it as bytes.tst-lumo).
            const std::string name = fs::path(record().filePath).filename().string();
            EXPECT_EQ(name, "bytes.tst-lumo");
            EXPECT_EQ(note.windowTitle().toStdString(), "Test Note \u2013 " + name);
            EXPECT_EQ(note.subjectLabel()->text().toStdString(),
                      name + ": Northfield Utility, Substation 12, Feeder 4 Bkr 52, " +
                          record().testdatetime);
            EXPECT_EQ(note.editor()->toPlainText().toStdString(), "old");
            note.editor()->setPlainText("ignored");
            note.cancelButton()->click();
            return note.result() == QDialog::Accepted;
        });
        dlg.OnNotepad();
        EXPECT_EQ(record().testnote, "old");
        dialogs.answer<dlgTestNote>([](dlgTestNote& note) {
            note.editor()->setPlainText("line one\nline two");
            note.okButton()->click();
            return note.result() == QDialog::Accepted;
        });
        dlg.OnNotepad();
        dlg.headerBox(EditHeaderBox::Company)->setText("Not kept");
        dlg.reject();
        return false;
    });
    doubleClick();
    // The record keeps CR LF line ends; the header edit went with Cancel.
    EXPECT_EQ(record().testnote, "line one\r\nline two");
    EXPECT_EQ(record().company, "Northfield Utility");
    EXPECT_TRUE(app->document().IsModified());
}

TEST_F(EditRecord, WithoutADeviceEditingWorksAndNothingCanBeRepeated) {
    open();
    simulator.unplug();
    dialogs.answer<dlgEditTest>([&](dlgEditTest& dlg) {
        EXPECT_FALSE(dlg.deviceAnswered());
        for (int r = 0; r < 3; ++r)
            EXPECT_FALSE(dlg.row(r).repeat->isEnabled()) << r;
        EXPECT_FALSE(dlg.repeatTestsButton()->isEnabled());
        dlg.headerBox(EditHeaderBox::Station)->setText("West 9");
        dlg.OnOK();
        return dlg.result() == QDialog::Accepted;
    });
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
    dialogs.answer<dlgEditTest>([&](dlgEditTest& dlg) {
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
    });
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
    dialogs.answer<dlgEditTest>([&](dlgEditTest& dlg) {
        dlg.row(2).repeat->click();
        dlg.headerBox(EditHeaderBox::Circuit)->setText("Feeder 5");
        dlg.repeatTestsButton()->click();
        return dlg.result() == QDialog::Accepted;
    });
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

// Repeat Tests against the simulator: the Run Test dialog in repeat mode runs the chosen tap
// on the device and its entry replaces that test's, whose knees follow the new curve.
TEST_F(EditRecord, RepeatTestsReplacesTheTestWithTheDevicesRun) {
    open();
    // The run waits for the device in the transport, which dispatches window messages
    // through the user-interface seam.
    ui.onPump = [] { QCoreApplication::processEvents(); };
    const luTest before = record();
    ASSERT_NE(before.tests[1].uTestType & kTestExcitation, 0);
    bool repeatMode = false;
    dialogs.answer<dlgRunTest>([&](dlgRunTest& dlg) {
        repeatMode = dlg.RepeatMode();
        RunOperator op(dlg);
        return dlg.exec() == QDialog::Accepted;
    });
    dialogs.answer<dlgEditTest>([&](dlgEditTest& dlg) {
        dlg.row(1).repeat->click();
        dlg.repeatTestsButton()->click();
        return dlg.result() == QDialog::Accepted;
    });
    doubleClick();
    EXPECT_TRUE(repeatMode);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
    const auto sent = engine.PcTestEntries();
    ASSERT_EQ(sent.size(), 1u);

    // Test 2 holds the device's entry with the record's nameplate and the plan's knee code;
    // tests 1 and 3 are as they were.
    std::vector<std::uint8_t> expected(sent[0].begin(), sent[0].end());
    writeU16(expected, 142, static_cast<std::uint16_t>(before.tests[1].nNamePlateNum));
    writeU16(expected, 144, static_cast<std::uint16_t>(before.tests[1].fNamePlateDen * 10));
    expected[146] = static_cast<std::uint8_t>(before.kneetype);
    EXPECT_EQ(entryOf(record(), 1), expected);
    EXPECT_NE(entryOf(before, 1), expected);
    EXPECT_EQ(entryOf(record(), 0), entryOf(before, 0));
    EXPECT_EQ(entryOf(record(), 2), entryOf(before, 2));
    EXPECT_EQ(record().numtests, 3);

    // Its knees are those of the new curve, not the old ones kept.
    TestResult fresh = record().tests[1];
    fresh.fKneeVtg10 = fresh.fKneeCur10 = fresh.fKneeVtg30 = fresh.fKneeCur30 = 0;
    fresh.fKneeVtg45 = fresh.fKneeCur45 = 0;
    computeKneePoints(fresh);
    const TestResult& now = record().tests[1];
    EXPECT_EQ(now.fKneeVtg10, fresh.fKneeVtg10);
    EXPECT_EQ(now.fKneeCur10, fresh.fKneeCur10);
    EXPECT_EQ(now.fKneeVtg30, fresh.fKneeVtg30);
    EXPECT_EQ(now.fKneeCur30, fresh.fKneeCur30);
    EXPECT_EQ(now.fKneeVtg45, fresh.fKneeVtg45);
    EXPECT_EQ(now.fKneeCur45, fresh.fKneeCur45);
    EXPECT_NE(now.fKneeVtg45, before.tests[1].fKneeVtg45);
    EXPECT_EQ(record().tests[0].fKneeVtg45, before.tests[0].fKneeVtg45);
    EXPECT_EQ(record().tests[2].fKneeVtg45, before.tests[2].fKneeVtg45);
    EXPECT_TRUE(app->document().IsModified());
}

TEST_F(EditRecord, ExitInTheRepeatRunChangesNothing) {
    open();
    ui.onPump = [] { QCoreApplication::processEvents(); };
    int runs = 0;
    dialogs.answer<dlgRunTest>([&](dlgRunTest& dlg) {
        ++runs;
        QTimer::singleShot(0, &dlg, [&dlg] { dlg.exitButton()->click(); });
        return dlg.exec() == QDialog::Accepted;
    });
    dialogs.answer<dlgEditTest>([&](dlgEditTest& dlg) {
        dlg.row(1).repeat->click();
        dlg.headerBox(EditHeaderBox::Circuit)->setText("Feeder 5");
        dlg.repeatTestsButton()->click();
        // Edit Test is still open, the record as it was.
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(savedBytes() == original);
        dlg.reject();
        return false;
    });
    doubleClick();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(engine.PcTestEntries().empty());
    EXPECT_FALSE(app->document().IsModified());
    EXPECT_TRUE(savedBytes() == original);
}

// The assessment is made again from the edited record: the page stays after an edit, and goes
// when the edit names a CT without a rating.
TEST_F(EditRecord, AnEditKeepsTheAssessmentOfARatedRecord) {
    RatingLibrary library;
    ASSERT_TRUE(library.load());
    CtRating rating;
    rating.ctClass = *parseCtClass("C400").ctClass;
    ASSERT_TRUE(library.set("Acme Transformer", "SN 48213-7", rating));
    ASSERT_TRUE(library.save());
    open();
    // The rating comes from the record library's thread, after each open and edit.
    const auto answered = [&] {
        return test::waitUntil([&] { return !app->document().ratingPending(); });
    };
    ASSERT_TRUE(answered());
    const std::vector<PageEntry> rated = app->document().pages;
    ASSERT_GE(rated.size(), 2u);
    ASSERT_EQ(rated[rated.size() - 2].kind, kPageAssessment);
    ASSERT_EQ(rated.back().kind, kPageAccuracy);

    auto setHeader = [&](EditHeaderBox box, const char* text) {
        dialogs.answer<dlgEditTest>([box, text](dlgEditTest& dlg) {
            dlg.headerBox(box)->setText(text);
            dlg.OnOK();
            return dlg.result() == QDialog::Accepted;
        });
        doubleClick();
        EXPECT_TRUE(answered());
    };
    app->document().currentPage = static_cast<int>(rated.size()) - 1;
    setHeader(EditHeaderBox::Company, "Southgate Power");
    EXPECT_EQ(app->document().pages, rated);
    EXPECT_EQ(app->document().currentPage, static_cast<int>(rated.size()) - 1);
    ASSERT_NE(app->document().assessment(), nullptr);

    setHeader(EditHeaderBox::SerialNumber, "SN 1");
    EXPECT_EQ(app->document().assessment(), nullptr);
    EXPECT_EQ(app->document().pages.back().kind, kPagePlan);
    EXPECT_EQ(app->document().currentPage, app->document().pageCount() - 1);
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
    dialogs.answer<dlgEditTest>([&](dlgEditTest&) { return ++opened, false; });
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
    dialogs.answer<dlgTestOverride>([&](dlgTestOverride& dlg) {
        ++shown;
        EXPECT_EQ(dlg.windowTitle().toStdString(), "Override Test Data");
        EXPECT_EQ(dlg.chosenTest(), -1);
        // It opens on point 1 and shows what that point holds now; the texts follow the box.
        EXPECT_EQ(dlg.pointBox()->text().toStdString(), "1");
        const TestResult& shownTest = before.tests[1];
        EXPECT_EQ(dlg.presentCurrent()->text().toStdString(),
                  cformat("now %.4f A", shownTest.dpAmps[0]));
        EXPECT_EQ(dlg.presentVoltage()->text().toStdString(),
                  cformat("now %.2f V", shownTest.dpVolts[0]));
        dlg.pointBox()->setText("33");
        EXPECT_TRUE(dlg.presentCurrent()->text().isEmpty());
        // A voltage the block cannot hold keeps the dialog open.
        dlg.pointBox()->setText("32");
        EXPECT_EQ(dlg.presentVoltage()->text().toStdString(),
                  cformat("now %.2f V", shownTest.dpVolts[31]));
        dlg.currentBox()->setText("0.5");
        dlg.voltageBox()->setText("7000");
        dlg.okButton()->click();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        dlg.voltageBox()->setText("900");
        dlg.okButton()->click();
        return dlg.result() == QDialog::Accepted;
    });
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
    dialogs.answer<dlgTestOverride>([&](dlgTestOverride& dlg) {
        EXPECT_EQ(dlg.testList()->count(), 3);
        EXPECT_EQ(dlg.testList()->itemText(2).toStdString(), "Test 3 (X3-X5)");
        dlg.testList()->setCurrentIndex(2);
        // The present values follow the test chosen.
        EXPECT_EQ(dlg.presentVoltage()->text().toStdString(),
                  cformat("now %.2f V", before.tests[2].dpVolts[0]));
        dlg.pointBox()->setText("32");
        dlg.currentBox()->setText("0.5");
        dlg.voltageBox()->setText("900");
        dlg.okButton()->click();
        return dlg.result() == QDialog::Accepted;
    });
    frame().OnCommand(cmd::OverrideData);
    const std::size_t at = kTestEntryBase + 2 * kTestEntrySize + 2;
    EXPECT_EQ(record().deviceBlock[at] | record().deviceBlock[at + 1] << 8, 9000);
    EXPECT_EQ(record().tests[1].fKneeVtg45, before.tests[1].fKneeVtg45);
}

TEST_F(EditRecord, OverrideRefusesALegacyTextRecordAndCancelChangesNothing) {
    open();
    int shown = 0;
    dialogs.answer<dlgTestOverride>([&](dlgTestOverride& dlg) {
        ++shown;
        dlg.pointBox()->setText("3");
        dlg.reject();
        return false;
    });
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
