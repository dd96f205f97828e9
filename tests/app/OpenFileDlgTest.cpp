/*
 * Checks the sort comparison, the list control and the record-choosing dialog by themselves, then
 * the batch commands that put that dialog in front of their work. The dialog tests write record
 * files into a temporary folder, show the dialog over it and read back rows, notes and stored
 * settings. The batch tests queue their scripted answers first, because a command opens its
 * dialogs inside the call; the outcome is then read from the returned summary or the files on
 * disk, and from what the scripted interface recorded. Within one test the settings store, the
 * application info and the current folder are shared, so a second dialog sees what the first one
 * kept.
 */
#include "app/CSortHeaderCtrl.h"
#include "app/CSortListCtrl.h"
#include "app/ExportSelected.h"
#include "app/ExportTests.h"
#include "app/JobReportCommand.h"
#include "app/SortCompare.h"
#include "app/ZedOpenFileDlg.h"
#include "app/settings/CAppInfo.h"
#include "app/settings/SettingsStore.h"
#include "core/AtomicFile.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::ScriptedUserInterface;

TEST(SortCompare, NumbersDatesAndText) {
    const struct {
        const char* a;
        const char* b;
        int expected; // sign of the comparison, ascending
    } cases[] = {
        {"12", "9", 1}, // digits only: numeric
        {"9", "12", -1},
        {"007", "7", 0},
        {"", "3", -1},                                      // an empty a counts as 0
        {"12a", "9b", -1},                                  // not digits only: text
        {"11/24/26 14:37:05", "11/24/26      14:37:05", 0}, // one blank or six: same moment
        {"11/24/26 14:37:05", "11/24/26 14:37:06", -1},
        {"12/31/25 23:59:59", "01/01/26 00:00:00", -1}, // the year counts, not the text
        {"12/31/99 00:00:00", "01/01/05 00:00:00", -1}, // 99 is 1999: before 2005
        {"01/01/69 00:00:00", "01/01/70 00:00:00", 1},  // 69 is 2069, 70 is 1970
        {"99/99/99 junk", "11/24/26 14:37:05", -1},     // not a date sorts first
        {"Alpha", "beta", -1},
    };
    for (const auto& c : cases) {
        // With the third argument false, the empty text in the table is compared as the number 0
        // with 3. The last argument 0 reads dates month first.
        const int r =
            CompareSortTexts(QString::fromLatin1(c.a), QString::fromLatin1(c.b), false, 0);
        // The table gives a sign and no size, so the result is reduced to one: r = 5 gives 1 - 0 =
        // 1, r = -5 gives 0 - 1 = -1, and r = 0 stays 0.
        EXPECT_EQ((r > 0) - (r < 0), c.expected) << c.a << " vs " << c.b;
    }
    // Day-first dates under the EU date format.
    EXPECT_LT(CompareSortTexts("02/01/26 00:00:00", "01/02/26 00:00:00", false, 1), 0);
    // The same two texts change places when read month first: 1 February against 2 January, where
    // day first they were 2 January against 1 February.
    EXPECT_GT(CompareSortTexts("02/01/26 00:00:00", "01/02/26 00:00:00", false, 0), 0);
    // A row value of -1 puts empty texts first, whatever they compare with.
    EXPECT_LT(CompareSortTexts("", "abc", true, 0), 0);
    // With the arguments exchanged the sign has to turn as well; a sort gets no consistent order
    // from a comparison that answers differently in the two directions.
    EXPECT_GT(CompareSortTexts("abc", "", true, 0), 0);
}

TEST(CSortListCtrl, HeadingsRowsAndValues) {
    test::ensureWidgetApplication();
    CSortListCtrl list(7);
    // Headings are name and width pairs separated by semicolons. "Broken" has no width, so it
    // becomes no column, yet the call still succeeds with the two good ones.
    ASSERT_TRUE(list.SetHeadings("Order,50;Tap,100;Broken"));
    EXPECT_EQ(list.columnCountSet(), 2);
    EXPECT_EQ(list.columnWidth(1), 100);
    EXPECT_EQ(list.headerItem()->text(0), "Order");
    const int row = list.AddItem({"1", "X1-X2"});
    list.SetItemValue(row, 42);
    EXPECT_EQ(list.GetItemValue(row), 42);
    // There is no row 5: reading its value gives 0 and setting it is refused with false, so 0
    // alone does not tell a missing row from a row whose value is 0.
    EXPECT_EQ(list.GetItemValue(5), 0);
    EXPECT_FALSE(list.SetItemValue(5, 1));
    list.SetItemText(row, 1, "X4-X5");
    EXPECT_EQ(list.topLevelItem(row)->text(1), "X4-X5");
    // The new row goes in front and moves the row holding 42 to index 1. Ascending order on column
    // 1 has X1-X3 before X4-X5, so 42 is still expected at index 1 after the sort.
    list.InsertItem(0, {"2", "X1-X3"});
    list.SortColumn(1, true); // sorts the stored copies
    EXPECT_EQ(list.GetItemText(0, 1), "X1-X3");
    EXPECT_EQ(list.GetItemValue(1), 42);
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.GetItemCount(), 1);
}

// Sets up the record folder, settings and scripted answers that the dialog and the batch commands
// work on. GoogleTest builds a new fixture for each test, so stored widths, queued answers and
// collected messages do not pass from one test to the next.
class OpenFileDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::ensureWidgetApplication();
        // The current folder belongs to the whole process, so tests of this fixture cannot run
        // side by side on threads of one process.
        fs::current_path(dir.path());
        info.filePath = dir.path().string();
    }

    // Reads one column from the top row down, so the order of the returned texts is the order on
    // screen and a comparison with it checks the sorting too.
    std::vector<std::string> column(const ZedOpenFileDlg& dlg, int c) {
        std::vector<std::string> out;
        for (int i = 0; i < dlg.list()->GetItemCount(); ++i)
            out.push_back(dlg.list()->GetItemText(i, c));
        return out;
    }

    // Sends a real mouse click to the header's viewport, where Qt handles header mouse events. The
    // point lies 5 pixels inside the section, since a press right on its edge would start a
    // resize, not a sort. The dialog has to be shown first so that the sections have their
    // positions.
    void clickHeader(ZedOpenFileDlg& dlg, int c) {
        QHeaderView* h = dlg.list()->header();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(c) + 5, h->height() / 2));
    }

    // The Open Test dialog of a batch command answered with every record listed chosen; `then`
    // runs after OK.
    void chooseEveryRecord(const std::string& title, std::function<void()> then = {}) {
        // This only queues the answer; it runs later, when the command opens its dialog. Title and
        // `then` are therefore captured by value, as the parameters of this function are gone by
        // that time.
        dialogs.answer<ZedOpenFileDlg>([title, then](ZedOpenFileDlg& dlg) {
            dlg.show();
            // An empty title skips the check, for a command whose dialog title is not under test.
            if (!title.empty()) {
                EXPECT_EQ(dlg.windowTitle().toStdString(), title);
            }
            for (int i = 0; i < dlg.list()->GetItemCount(); ++i)
                dlg.list()->topLevelItem(i)->setSelected(true);
            // OnOK fixes the choice before `then` runs, so a test can delete a chosen file between
            // the choice and the command's reading of it.
            dlg.OnOK();
            if (then) then();
            // The qualified call is needed because the dialog has a result() of its own, which
            // gives the chosen file name and hides the accept code of QDialog.
            return dlg.QDialog::result() == QDialog::Accepted;
        });
    }

    // Members are built in this order before SetUp changes the current folder, and destroyed in
    // reverse, so this one goes last, after the temporary folder. Keep it first.
    test::CurrentFolderGuard cwd;
    test::TempDir dir;
    MemorySettingsStore store;
    CAppInfo info;
    // Neither the dialog nor the commands are handed this object, yet their messages arrive in it.
    // It has to exist before they run, even in tests that do not mention it.
    ScriptedUserInterface ui;
    test::ScriptedDialogs dialogs;
};

TEST_F(OpenFileDlgTest, ListsReadableRecordsAndNamedTestFilesButNotTheTemporaryOne) {
    // The date bytes hold two decimal digits each, in the order month, day, year, hour, minute,
    // second: 0x11, 0x24, 0x26, 0x14, 0x37, 0x05 is listed below as 11/24/26 14:37:05. A decimal
    // 11 in place of 0x11 would be another date.
    ASSERT_TRUE(test::writeRecord(dir.file("a.tst-lumo"), 0x11, 0x24, 0x26, 0x14, 0x37, 0x05));
    ASSERT_TRUE(
        test::writeRecord(dir.file("RunTest.tst-lumo"), 0x11, 0x25, 0x26, 0x09, 0x00, 0x00));
    // This is a readable record left out because of its name: it gets no row, and it is not among
    // the two files the note counts as unreadable either.
    ASSERT_TRUE(
        test::writeRecord(dir.file("RunTest.test.txt"), 0x11, 0x26, 0x26, 0x09, 0x00, 0x00));
    // A record saved under a name of its own as ".test" is listed; the temporary one is not.
    ASSERT_TRUE(test::writeRecord(dir.file("other.test"), 0x11, 0x23, 0x26, 0x09, 0x00, 0x00));
    // It carries the latest date of all, 11/28/26, so it would head the list if it were let in.
    ASSERT_TRUE(test::writeRecord(dir.file("RunTest.test"), 0x11, 0x28, 0x26, 0x09, 0x00, 0x00));
    // One unreadable file for each of the two listed endings; both have to turn up in the note and
    // neither as a row.
    std::ofstream(dir.file("junk.tst-lumo")) << "garbage";
    std::ofstream(dir.file("junk.test")) << "garbage";
    ZedOpenFileDlg dlg(store, info);
    dlg.show();
    // Newest first.
    EXPECT_EQ(column(dlg, 0),
              (std::vector<std::string>{"RunTest.tst-lumo", "a.tst-lumo", "other.test"}));
    // Row 1 is a.tst-lumo, since 11/25 comes before 11/24 when the newest is first. The six blanks
    // between date and time are the spacing the sort comparison reads as the same moment as one
    // blank.
    EXPECT_EQ(dlg.list()->GetItemText(1, 1), "11/24/26      14:37:05");
    EXPECT_EQ(dlg.list()->GetItemText(1, 2), "3");
    EXPECT_EQ(dlg.list()->GetItemText(1, 3), test::sampleRecord().company);
    EXPECT_EQ(dlg.list()->GetItemText(2, 1), "11/23/26      09:00:00");
    EXPECT_EQ(dlg.windowTitle(), "Open Test");
    EXPECT_EQ(dlg.folderEdit()->text().toStdString(), dir.path().string());
    // The newest-first order is an ordinary descending sort on the Date column, so the first click
    // on that heading turns it to ascending.
    EXPECT_EQ(dlg.list()->sortHeader()->sortColumn(), 1);
    EXPECT_FALSE(dlg.list()->sortHeader()->ascending());
    // The files it could not read are named, not left out without a word.
    EXPECT_TRUE(dlg.noteLabel()->isVisibleTo(&dlg));
    const std::string note = dlg.noteLabel()->text().toStdString();
    EXPECT_NE(note.find("2 record files of the folder could not be read"), std::string::npos)
        << note;
    EXPECT_NE(note.find("junk.tst-lumo"), std::string::npos) << note;
    EXPECT_NE(note.find("junk.test"), std::string::npos) << note;

    dlg.list()->topLevelItem(1)->setSelected(true);
    dlg.OnOK();
    // The result is the bare file name without its folder.
    EXPECT_EQ(dlg.result(), "a.tst-lumo");
    EXPECT_EQ(dlg.QDialog::result(), QDialog::Accepted);
}

TEST_F(OpenFileDlgTest, HeaderClicksSortTheColumns) {
    ASSERT_TRUE(test::writeRecord(dir.file("jan.tst-lumo"), 0x01, 0x15, 0x26, 0x08, 0x00, 0x00,
                                  "Beta Power"));
    // As text 12/20/25 is the largest of the three dates, but as a date it is the earliest. The
    // ascending order expected below, dec, jan, mar, therefore holds only if the years are
    // compared first.
    ASSERT_TRUE(test::writeRecord(dir.file("dec.tst-lumo"), 0x12, 0x20, 0x25, 0x08, 0x00, 0x00,
                                  "Alpha Grid"));
    ASSERT_TRUE(test::writeRecord(dir.file("mar.tst-lumo"), 0x03, 0x02, 0x26, 0x08, 0x00, 0x00,
                                  "Gamma Co"));
    ZedOpenFileDlg dlg(store, info);
    dlg.show();
    EXPECT_EQ(column(dlg, 0),
              (std::vector<std::string>{"mar.tst-lumo", "jan.tst-lumo", "dec.tst-lumo"}));
    clickHeader(dlg, 1); // Date again: ascending
    EXPECT_EQ(column(dlg, 0),
              (std::vector<std::string>{"dec.tst-lumo", "jan.tst-lumo", "mar.tst-lumo"}));
    EXPECT_TRUE(dlg.list()->sortHeader()->ascending());
    clickHeader(dlg, 1); // and descending
    EXPECT_EQ(column(dlg, 0),
              (std::vector<std::string>{"mar.tst-lumo", "jan.tst-lumo", "dec.tst-lumo"}));
    clickHeader(dlg, 3); // another column: ascending, text order
    EXPECT_EQ(column(dlg, 3), (std::vector<std::string>{"Alpha Grid", "Beta Power", "Gamma Co"}));
    EXPECT_EQ(dlg.list()->sortHeader()->sortColumn(), 3);
    EXPECT_TRUE(dlg.list()->sortHeader()->ascending());
}

TEST_F(OpenFileDlgTest, MultipleModeReturnsNamesInListOrder) {
    ASSERT_TRUE(test::writeRecord(dir.file("a.tst-lumo"), 0x01, 0x01, 0x26, 0, 0, 0, "Charlie"));
    ASSERT_TRUE(test::writeRecord(dir.file("b.tst-lumo"), 0x01, 0x02, 0x26, 0, 0, 0, "Alpha"));
    ASSERT_TRUE(test::writeRecord(dir.file("c.tst-lumo"), 0x01, 0x03, 0x26, 0, 0, 0, "Bravo"));
    ZedOpenFileDlg dlg(store, info);
    dlg.setMultipleMode(true);
    dlg.setTitle("Select Two Tests to overlay by holding down control key");
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Select Two Tests to overlay by holding down control key");
    dlg.list()->SortColumn(3, true); // Alpha (b), Bravo (c), Charlie (a)
    // Row 2 is selected before row 0 on purpose. Names in the order of selection would be a, b;
    // names in row order are b, a, which is what callers get.
    dlg.list()->topLevelItem(2)->setSelected(true);
    dlg.list()->topLevelItem(0)->setSelected(true);
    dlg.OnOK();
    EXPECT_EQ(dlg.selectedNames(), (std::vector<std::string>{"b.tst-lumo", "a.tst-lumo"}));
}

TEST_F(OpenFileDlgTest, ColumnWidthsAndSortAreKeptAndAForeignWidthValueIgnored) {
    ASSERT_TRUE(test::writeRecord(dir.file("a.tst-lumo"), 0x01, 0x01, 0x26, 0, 0, 0));
    {
        ZedOpenFileDlg dlg(store, info);
        dlg.show();
        dlg.list()->setColumnWidth(0, 222);
        dlg.list()->SortColumn(4, true);
        // Leaving by Cancel keeps the layout as well: the widths and the sort order are read from
        // the store once this dialog is gone.
        dlg.reject();
    }
    const auto bytes = store.readBytes("ListCtrls", "-1001");
    ASSERT_TRUE(bytes);
    // The value is a column count followed by one width for each column, 4 bytes apiece: 4 + 8 * 4
    // = 36.
    ASSERT_EQ(bytes->size(), 36u);
    // The count 8 is stored with its lowest byte first. The explicit length 4 is needed, as a
    // string built from the literal alone would end at the first zero byte and hold one byte.
    EXPECT_EQ(std::string(bytes->data(), 4), std::string("\x08\0\0\0", 4));
    // The fallback -2 differs from both expected values, so a key that was not written fails the
    // check. Order 1 stands for ascending.
    EXPECT_EQ(store.getInt("ListCtrls", "-SortColumn-1001", -2), 4);
    EXPECT_EQ(store.getInt("ListCtrls", "-SortOrder-1001", -2), 1);
    {
        ZedOpenFileDlg dlg(store, info);
        dlg.show();
        EXPECT_EQ(dlg.list()->columnWidth(0), 222);
        EXPECT_EQ(dlg.list()->sortColumn(), 4);
        EXPECT_TRUE(dlg.list()->ascending());
        dlg.reject();
    }
    // Five widths for eight columns: ignored.
    std::string five("\x05\0\0\0", 4);
    // Each width is 16 here, so if the value were taken in spite of its wrong count, column 0
    // would come out near 16 and not at 120.
    for (int i = 0; i < 5; ++i)
        five += std::string("\x10\0\0\0", 4);
    store.writeBytes("ListCtrls", "-1001", five);
    ZedOpenFileDlg dlg(store, info);
    dlg.show();
    // The five-width value replaced the 222 stored before, so nothing usable is left and the
    // columns have their starting widths.
    EXPECT_EQ(dlg.list()->columnWidth(0), 120);
    EXPECT_EQ(dlg.list()->columnWidth(2), 75);
}

TEST_F(OpenFileDlgTest, FilenameColumnWidensToItsLongestNameUpToAThirdOfTheDialog) {
    // Narrow widths kept from an earlier run.
    std::string narrow("\x08\0\0\0", 4);
    for (int i = 0; i < 8; ++i)
        narrow += std::string("\x3c\0\0\0", 4); // 60 pixels
    // The count matches the eight columns, so these widths are accepted, as the 60 of column 1
    // shows. Column 0 is widened from its stored width afterwards.
    store.writeBytes("ListCtrls", "-1001", narrow);
    const std::string name = "SUB1-030324-002.tst-lumo";
    ASSERT_TRUE(test::writeRecord(dir.file(name), 0x03, 0x03, 0x24, 0, 0, 0));
    {
        ZedOpenFileDlg dlg(store, info);
        dlg.show();
        // The name is measured in the list's own font, because the width of a text in pixels
        // differs from one machine to another.
        const QFontMetrics fm(dlg.list()->font());
        EXPECT_GE(dlg.list()->columnWidth(0), fm.horizontalAdvance(QString::fromStdString(name)));
        EXPECT_LE(dlg.list()->columnWidth(0), dlg.width() / 3);
        EXPECT_EQ(dlg.list()->columnWidth(1), 60); // the other columns keep theirs
        dlg.reject();
    }
    // A name longer than a third of the dialog: the column stops there.
    ASSERT_TRUE(test::writeRecord(dir.file(std::string(150, 'L') + ".tst-lumo"), 0x03, 0x04, 0x24,
                                  0, 0, 0));
    ZedOpenFileDlg dlg(store, info);
    dlg.show();
    // The limit is a whole-number division, and the test has to divide the same way to meet it
    // exactly: a dialog 1000 pixels wide gives 333.
    EXPECT_EQ(dlg.list()->columnWidth(0), dlg.width() / 3);
}

TEST_F(OpenFileDlgTest, NoRowLooksChosenUntilOneIs) {
    ASSERT_TRUE(test::writeRecord(dir.file("a.tst-lumo"), 0x01, 0x02, 0x26, 0, 0, 0));
    ASSERT_TRUE(test::writeRecord(dir.file("b.tst-lumo"), 0x01, 0x01, 0x26, 0, 0, 0));
    ZedOpenFileDlg dlg(store, info);
    dlg.show();
    // A widget has the focus only within the active window, and the change arrives through the
    // event loop. Without the activation and processEvents the hasFocus check below could fail.
    QApplication::setActiveWindow(&dlg);
    // A Qt item view that takes the focus can make its first row the current one without selecting
    // it. The drawing is therefore checked with the focus set, when a frame around that row would
    // show.
    dlg.list()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(dlg.list()->hasFocus());
    EXPECT_TRUE(dlg.list()->selectedRows().empty());
    // The two rows are drawn alike around their texts: no frame or fill marks the first.
    const QImage image = dlg.list()->viewport()->grab().toImage();
    const QRect first = dlg.list()->visualItemRect(dlg.list()->topLevelItem(0));
    const QRect second = dlg.list()->visualItemRect(dlg.list()->topLevelItem(1));
    // The same offsets are applied to both rows below, which compares like with like only if the
    // rows are equally high.
    ASSERT_EQ(first.height(), second.height());
    int differing = 0;
    // Compares the top and bottom pixel lines of the two rows over the full width. The letters of
    // the rows differ and lie between those lines, while a frame or a fill would reach them.
    for (int x = 0; x < image.width(); ++x)
        for (int dy : {0, first.height() - 1})
            differing += image.pixel(x, first.top() + dy) != image.pixel(x, second.top() + dy);
    EXPECT_EQ(differing, 0);
    // OK asks for a row, as nothing looks chosen.
    dlg.OnOK();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Please select test first");
}

TEST_F(OpenFileDlgTest, EmptyFolderAndNoSelectionAskForATest) {
    ZedOpenFileDlg dlg(store, info);
    dlg.show();
    EXPECT_EQ(dlg.list()->GetItemCount(), 0);
    dlg.OnOK();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], (ScriptedUserInterface::Message{"LUMO", "Please select test first"}));
    // A refused OK leaves the dialog open, so the user can still choose a test or another folder.
    EXPECT_TRUE(dlg.isVisible());
}

// The folder button lists another folder and leaves the record folder (where downloads and
// runs save) alone; "Use as the record folder" moves it there.
TEST_F(OpenFileDlgTest, FolderButtonListsAnotherFolderAndOnlyUseAsRecordFolderMovesIt) {
    test::TempDir other;
    ASSERT_TRUE(test::writeRecord(other.file("far.tst-lumo"), 0x01, 0x01, 0x26, 0, 0, 0));
    ZedOpenFileDlg dlg(store, info);
    dlg.show();
    EXPECT_FALSE(dlg.useFolderButton()->isEnabled()) << "the record folder is listed";
    // The answers are used in order: the first browse returns no folder, which is a cancel, and
    // the second returns the other folder.
    ui.folders = {std::nullopt, other.path().string()};
    dlg.OnShotPath(); // cancelled: nothing changes
    EXPECT_EQ(dlg.folder(), dir.path().string());
    dlg.OnShotPath();
    ASSERT_EQ(ui.browses.size(), 2u);
    // Browsing starts from the folder being listed.
    EXPECT_EQ(ui.browses[0], (ScriptedUserInterface::Message{"Select Path", dir.path().string()}));
    EXPECT_EQ(dlg.folderEdit()->text().toStdString(), other.path().string());
    EXPECT_EQ(column(dlg, 0), std::vector<std::string>{"far.tst-lumo"});
    // The record folder is held in three places: the stored setting, info.filePath and the current
    // folder of the process. Browsing has to leave all three alone; the button below has to move
    // them together, or downloads and runs would save somewhere other than the settings say.
    EXPECT_FALSE(store.contains("Settings", "FilePath"));
    EXPECT_EQ(info.filePath, dir.path().string());
    EXPECT_EQ(fs::current_path(), dir.path());
    EXPECT_FALSE(dlg.recordFolderChosen());

    ASSERT_TRUE(dlg.useFolderButton()->isEnabled());
    dlg.useFolderButton()->click();
    EXPECT_EQ(store.getString("Settings", "FilePath"), other.path().string());
    EXPECT_EQ(info.filePath, other.path().string());
    EXPECT_EQ(fs::current_path(), other.path());
    EXPECT_TRUE(dlg.recordFolderChosen());
    // The listed folder is now the record folder itself, so the button has nothing left to do and
    // is disabled again.
    EXPECT_FALSE(dlg.useFolderButton()->isEnabled());
}

// Past 500 records the list keeps the newest files and says how many older ones it left out.
TEST_F(OpenFileDlgTest, ListingStopsAtFiveHundredFilesAndSaysHowManyItLeavesOut) {
    ASSERT_TRUE(test::writeRecord(dir.file("r000.tst-lumo"), 0x01, 0x01, 0x26, 0, 0, 0));
    const auto now = fs::last_write_time(dir.file("r000.tst-lumo"));
    // Adds 504 copies, r1001 to r1504, to r000, which makes 505 files. The loop below renames five
    // of them, so the total stays 505 and five are over the limit of 500.
    for (int i = 1; i < 505; ++i)
        fs::copy_file(dir.file("r000.tst-lumo"),
                      dir.file("r" + std::to_string(1000 + i) + ".tst-lumo"));
    for (int i = 0; i < 5; ++i) {
        const std::string old = dir.file("old" + std::to_string(i) + ".tst-lumo");
        fs::rename(dir.file("r" + std::to_string(1001 + i) + ".tst-lumo"), old);
        // Sets the files back by 24 hours for i = 0 up to 120 hours for i = 4. All 505 files hold
        // the same record date, so the choice of the newest can rest only on the file time set
        // here.
        fs::last_write_time(old, now - std::chrono::hours(24 * (i + 1)));
    }
    ZedOpenFileDlg dlg(store, info);
    dlg.show();
    EXPECT_EQ(dlg.list()->GetItemCount(), 500);
    ASSERT_EQ(dlg.listedNames().size(), 500u);
    for (const std::string& name : dlg.listedNames())
        EXPECT_NE(name.substr(0, 3), "old") << "the oldest files are the ones left out";
    EXPECT_TRUE(dlg.noteLabel()->isVisibleTo(&dlg));
    EXPECT_NE(dlg.noteLabel()->text().toStdString().find(
                  "5 older record files of the folder were not read"),
              std::string::npos)
        << dlg.noteLabel()->text().toStdString();
}

// Export Selected with no export ticked in the settings says so before any record is chosen.
TEST_F(OpenFileDlgTest, ExportSelectedWithNoExportAskedSaysSoFirst) {
    bool listed = false;
    // This answer exists to notice a dialog that should not open. Should it open after all, false
    // cancels it and the check on `listed` reports it.
    dialogs.answer<ZedOpenFileDlg>([&](ZedOpenFileDlg&) {
        listed = true;
        return false;
    });
    // The settings in this context are left as they start, with no output asked for, which is the
    // case under test.
    ExportSelectedContext context{store, dialogs, {}, {}, 2};
    const ExportSelectedSummary s = ExportSelected(context, info, nullptr);
    EXPECT_FALSE(listed);
    EXPECT_EQ(s.records, 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages.back().text,
              "Application Setup asks for no export (XML, PDF or workbook): tick them under "
              "Automatic export in File > Application Setup.");
}

// Export Selected: every chosen record gets the outputs the settings ask for beside it; one
// that cannot be read or written is named in the closing message, with what went wrong, and
// the others are still made. No box stops the batch at a failed record.
TEST_F(OpenFileDlgTest, ExportSelectedExportsEveryChosenRecordAndNamesTheFailures) {
    ASSERT_TRUE(test::writeRecord(dir.file("T1.tst-lumo"), 0x01, 0x01, 0x26, 0, 0, 0));
    ASSERT_TRUE(test::writeRecord(dir.file("T2.tst-lumo"), 0x01, 0x02, 0x26, 0, 0, 0));
    ASSERT_TRUE(test::writeRecord(dir.file("T3.tst-lumo"), 0x01, 0x03, 0x26, 0, 0, 0));
    // A folder standing where the image file belongs makes the write fail even for a user whom
    // file permissions would not stop.
    fs::create_directories(dir.file("Xml/T3 - Test Summary.bmp")); // its image cannot be saved
    // T1 is gone between the choice and the export.
    chooseEveryRecord("Export Selected", [this] { fs::remove(dir.file("T1.tst-lumo")); });
    ExportSelectedContext context{store, dialogs, {}, {}, 2, 4}; // four records at once
    // Only the XML is asked for, yet T3 fails on its image: a record counts as exported only when
    // the images that go with it are saved too.
    context.settings.outputs = {OutputKind::Xml};
    const ExportSelectedSummary s = ExportSelected(context, info, nullptr);
    EXPECT_EQ(s.records, 3);
    EXPECT_EQ(s.exported, 1);
    EXPECT_EQ(s.failed, 2);
    EXPECT_FALSE(s.aborted);
    EXPECT_TRUE(fs::exists(dir.file("Xml/T2.xml")));
    EXPECT_FALSE(fs::exists(dir.file("Xml/T1.xml")));
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string& text = ui.messages.back().text;
    EXPECT_TRUE(text.starts_with("1 of 3 records exported into the Xml folder beside each record.\n"
                                 "Not exported:\n"))
        << text;
    // Each failure is searched for by itself, so their order in the message does not matter. The
    // newline put in front makes sure it begins a line. "Is a directory" is the system's own text
    // for the error.
    for (const std::string& line : std::vector<std::string>{
             "T1.tst-lumo: cannot be read",
             "T3.tst-lumo: Unable to export images: " + dir.file("Xml/T3 - Test Summary.bmp") +
                 ": Is a directory"})
        EXPECT_NE(text.find("\n" + line), std::string::npos) << line << "\n" << text;
}

// Abort in Export Selected's progress while its workers export forty records with their PDFs:
// the batch stops, what was made is counted once, and nothing is named as failed.
TEST_F(OpenFileDlgTest, ExportSelectedOnManyWorkersStopsAtAbort) {
    constexpr int kRecords = 40;
    for (int i = 1; i <= kRecords; ++i)
        ASSERT_TRUE(test::writeRecord(dir.file("T" + std::to_string(100 + i) + ".tst-lumo"), 0x01,
                                      0x01, 0x26, 0, 0, 0));
    chooseEveryRecord("Export Selected");
    ExportSelectedContext context{store, dialogs, {}, {}, 2, 4};
    context.settings.outputs = {OutputKind::Pdf};
    context.settings.installDir = LUMO_BIN_DIR;
    // Abort once the progress shows a few records done.
    int shownDone = 0;
    // The command keeps this thread busy until it ends, so Abort has to come from inside it: the
    // timer fires when the command lets Qt handle events. The progress dialog belongs to the
    // command, hence the search through the top-level windows.
    QTimer abort;
    QObject::connect(&abort, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(w);
                progress && progress->value() >= 3) {
                // Read before cancel(), because cancelling a QProgressDialog also resets its
                // value.
                shownDone = progress->value();
                progress->cancel();
            }
    });
    abort.start(5);
    const ExportSelectedSummary s = ExportSelected(context, info, nullptr);
    abort.stop();
    EXPECT_GE(shownDone, 3);
    EXPECT_TRUE(s.aborted);
    EXPECT_EQ(s.failed, 0);
    // No exact count can be expected, as records already in the workers' hands may still be
    // finished after the abort. At least the three shown as done must be there, and fewer than all
    // forty.
    EXPECT_GE(s.exported, 3);
    EXPECT_LT(s.exported, kRecords);
    int pdfs = 0;
    for (const auto& e : fs::directory_iterator(dir.path() / "pdf")) {
        // A stopped batch must leave no dot file in the folder; one would also be counted as a PDF
        // below.
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
        ++pdfs;
    }
    // The summary has to agree with the disk: a PDF written but not counted, or counted twice,
    // would show here.
    EXPECT_EQ(pdfs, s.exported);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages.back().text.find("\nAborted: the records not reached were not exported."),
              std::string::npos)
        << ui.messages.back().text;
}

// Export Selected names the folders it wrote, beside each record or in the folder the user
// chose instead; no question answered, the records' own folders.
TEST_F(OpenFileDlgTest, ExportSelectedNamesTheFoldersItWroteAndGoesWhereTheUserChose) {
    ASSERT_TRUE(test::writeRecord(dir.file("T1.tst-lumo"), 0x01, 0x01, 0x26, 0, 0, 0));
    test::TempDir elsewhere;
    struct Case {
        const char* what;
        OutputSet outputs;
        bool chooseFolder;
        std::string folders; // as the message names them
    };
    // The Xml folder is named in all three cases, including those that ask for a workbook or a PDF
    // alone. The text follows the folders written, not just the outputs asked for.
    const Case cases[] = {
        {"workbook beside", {OutputKind::Workbook}, false, "Xml and Excel folders"},
        {"XML beside", {OutputKind::Xml}, false, "Xml folder"},
        {"PDF elsewhere", {OutputKind::Pdf}, true, "Xml and pdf folders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages pile up over the cases, so a case that wrote none could otherwise pass on the
        // text of the one before.
        ui.messages.clear();
        chooseEveryRecord("Export Selected");
        if (c.chooseFolder) {
            ui.answers.push_back(Answer::Yes);
            ui.folders.push_back(elsewhere.path().string());
        }
        ExportSelectedContext context{store, dialogs, {}, {}, 1};
        context.settings.outputs = c.outputs;
        context.settings.installDir = LUMO_BIN_DIR;
        context.settings.writeWorkbookReport =
            [](const luTest&, const std::string& path, UserInterface&,
               const std::vector<DrawnPicture>&) { return writeFileAtomic(path, "xlsx"); };
        const ExportSelectedSummary s = ExportSelected(context, info, nullptr);
        EXPECT_EQ(s.exported, 1);
        const fs::path where = c.chooseFolder ? elsewhere.path() : dir.path();
        // Folder and extension come from the table of output kinds. Images are passed over because
        // their names carry the picture's title, as in "T3 - Test Summary.bmp", and would not
        // match the record name plus an extension.
        for (const OutputKindRow& row : outputKinds()) {
            if (!c.outputs.has(row.id) || row.id == OutputKind::Images) continue;
            EXPECT_TRUE(fs::exists(where / row.subFolder / ("T1" + std::string(row.extension))))
                << row.name;
        }
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_EQ(ui.messages.back().text, "1 of 1 records exported into the " + c.folders +
                                               (c.chooseFolder ? " in " + elsewhere.path().string()
                                                               : " beside each record") +
                                               ".");
    }
    // The two cases that write beside the record ask for no PDF, so this file could only come from
    // the third case writing to the wrong folder.
    EXPECT_FALSE(fs::exists(dir.file("pdf/T1.pdf"))); // the PDF went elsewhere
}

// Job Report: the chosen records in one PDF named by the user; one gone before the report is
// named as left out, and the message says what was written where.
TEST_F(OpenFileDlgTest, JobReportWritesOnePdfAndNamesTheRecordsLeftOut) {
    ASSERT_TRUE(test::writeRecord(dir.file("T1.tst-lumo"), 0x01, 0x01, 0x26, 0, 0, 0));
    ASSERT_TRUE(test::writeRecord(dir.file("T2.tst-lumo"), 0x01, 0x02, 0x26, 0, 0, 0));
    std::string offered;
    chooseEveryRecord("Job Report", [this] { fs::remove(dir.file("T1.tst-lumo")); });
    // The callbacks take the place of questions to the user: the first gives the report's title,
    // the second receives the suggested path and returns the one to write to.
    JobReportContext context{store,
                             dialogs,
                             {},
                             [] { return std::optional<std::string>("Outage 7"); },
                             [&](const std::string& suggested) {
                                 offered = suggested;
                                 return std::optional<std::string>(dir.file("job.pdf"));
                             },
                             LUMO_BIN_DIR,
                             {}};
    // The history flags are asked for every chosen file before the report is made.
    std::vector<std::string> asked;
    context.historyFlags = [&](const std::vector<std::string>& files, const RecordSettings&,
                               const std::function<bool()>&, std::string&) {
        // Both files are expected here although T1 is already deleted, so the flags are asked for
        // the whole choice and not just for the records that can be read.
        asked = files;
        // The flags are keyed by full path. T1 has no entry, which means no flag for it and is not
        // an error.
        return std::map<std::string, std::string>{{dir.file("T2.tst-lumo"), "investigate"}};
    };
    // And so are the outliers among their sister units.
    std::vector<std::string> compared;
    context.sisterFlags = [&](const std::vector<std::string>& files, const RecordSettings&,
                              const std::function<bool()>&, std::string&) {
        compared = files;
        return std::map<std::string, std::string>{
            {dir.file("T2.tst-lumo"), "X1-X5 knee per turn -8.00 % from the median of 5 sister "
                                      "units (z -12.10)"}};
    };
    const JobReportSummary s = RunJobReport(context, info, nullptr);
    EXPECT_EQ(compared.size(), 2u);
    // The dialog lists the newest record first, so the files need not arrive in the order of their
    // names; sorting keeps the check free of that.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{dir.file("T1.tst-lumo"), dir.file("T2.tst-lumo")}));
    // Extracts the text of page 2 alone and writes it to standard output. popen succeeds as soon
    // as a shell starts, so a machine without pdftotext is noticed only by the exit status below,
    // and the checks on the text are then passed over.
    if (std::FILE* p = ::popen(
            ("pdftotext -f 2 -l 2 '" + dir.file("job.pdf") + "' - 2>/dev/null").c_str(), "r")) {
        std::string table;
        char buf[4096];
        // Reads until fread returns 0, so the program has delivered all its text before pclose
        // waits for it to end.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            table.append(buf, n);
        if (::pclose(p) == 0) {
            EXPECT_NE(table.find("investigate"), std::string::npos) << table;
            // The word "outlier" does not occur in the text handed back above; the report adds it
            // for a record that has a sister unit flag.
            EXPECT_NE(table.find("outlier"), std::string::npos) << table;
            EXPECT_NE(table.find("Sister units: X1-X5 knee per turn -8.00 %"), std::string::npos)
                << table;
        }
    }
    EXPECT_EQ(offered, dir.file("Job Report.pdf"));
    EXPECT_TRUE(s.written);
    EXPECT_EQ(s.included, 1u);
    EXPECT_EQ(s.leftOut, 1u);
    // A report that cannot be read becomes an empty text and fails the check, where using an empty
    // optional directly would be undefined.
    EXPECT_TRUE(readWholeFile(dir.file("job.pdf")).value_or("").starts_with("%PDF"));
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text,
              "The job report of 1 record was written to " + dir.file("job.pdf") +
                  ".\nLeft out:\nT1.tst-lumo: cannot be read: No such file or directory");
}

// A library that cannot give the history flags leaves the column empty, and the closing
// message says so and why: an empty column is no clean bill.
TEST_F(OpenFileDlgTest, JobReportSaysWhenTheLibraryGaveNoHistoryFlags) {
    ASSERT_TRUE(test::writeRecord(dir.file("T1.tst-lumo"), 0x01, 0x01, 0x26, 0, 0, 0));
    chooseEveryRecord("Job Report");
    JobReportContext context{
        store,
        dialogs,
        {},
        [] { return std::optional<std::string>(""); },
        [&](const std::string&) { return std::optional<std::string>(dir.file("job.pdf")); },
        LUMO_BIN_DIR,
        {}};
    // The failure is told by the error text together with an empty map. An empty map without a
    // text would mean that no record has a flag.
    context.historyFlags = [](const std::vector<std::string>&, const RecordSettings&,
                              const std::function<bool()>&, std::string& error) {
        error = "the record library postgresql://lumo@dbserver/lumo cannot be reached";
        return std::map<std::string, std::string>{};
    };
    // Both kinds of flags fail with the same reason, and the message has to give it once for each,
    // since each leaves a gap of its own in the report.
    context.sisterFlags = context.historyFlags;
    const JobReportSummary s = RunJobReport(context, info, nullptr);
    // Missing flags do not stop the report, and neither does the empty title given above.
    EXPECT_TRUE(s.written);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text,
              "The job report of 1 record was written to " + dir.file("job.pdf") +
                  ".\nNo history flags: the record library postgresql://lumo@dbserver/lumo "
                  "cannot be reached\nNo sister unit flags: the record library "
                  "postgresql://lumo@dbserver/lumo cannot be reached");
}

TEST_F(OpenFileDlgTest, ExportTestsWritesOneFilePerSelectedRecord) {
    ASSERT_TRUE(test::writeRecord(dir.file("T1.tst-lumo"), 0x01, 0x01, 0x26, 0, 0, 0));
    ASSERT_TRUE(test::writeRecord(dir.file("T2.tst-lumo"), 0x01, 0x02, 0x26, 0, 0, 0));
    test::TempDir out;
    // The folder of the last export is where the browser opens, as the recorded browse below
    // shows; the folder chosen then takes its place in the store.
    store.writeString("AppInfo", "ExportDir", "/previous");
    ui.folders = {out.path().string()};
    chooseEveryRecord("");
    ExportTestsContext context{store, dialogs, {}};
    ExportTests(ExportKind::Text, context, info, nullptr);
    ASSERT_EQ(ui.browses.size(), 1u);
    EXPECT_EQ(ui.browses[0],
              (ScriptedUserInterface::Message{"Select Folder to Export To", "/previous"}));
    EXPECT_TRUE(fs::exists(out.file("T1.txt")));
    EXPECT_TRUE(fs::exists(out.file("T2.txt")));
    EXPECT_EQ(store.getString("AppInfo", "ExportDir"), out.path().string());
    // The ending of the record is replaced, not added to, and a folder that already ends in a
    // slash gets no second one: "/out/" and "T1.test" give "/out/T1.xlsx".
    EXPECT_EQ(exportOutputPath("/out/", "T1.test", ExportKind::Spreadsheet), "/out/T1.xlsx");

    // The folder browser cancelled: nothing written, the folder kept.
    ExportTests(ExportKind::Text, context, info, nullptr);
    // The only scripted folder was used by the first run. A cancel has to leave the stored one as
    // it was, or the next export would start from an empty path.
    EXPECT_EQ(store.getString("AppInfo", "ExportDir"), out.path().string());
}

} // namespace
} // namespace lumo
