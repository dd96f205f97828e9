/*
 * Runs the main window, document and view of the application in one process, with scripted answers
 * in place of the dialogs a person would use, and checks menus, paging, saving, exports and
 * messages. The fixture's start() makes the application, sets the save and panel callbacks and
 * then runs start up, so it comes before frame(), view() or doc() is used. Commands go in through
 * OnCommand, the shortcuts or key events sent to the view, and their effect is read from the
 * document, the status bar, the recorded questions and the files on disk. The tests of the status
 * texts, FileExists and QtUserInterface need no such application.
 */
#include "app/AboutDlg.h"
#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/COdoView.h"
#include "app/CSortListCtrl.h"
#include "app/CommandIds.h"
#include "app/SharedRoutines.h"
#include "app/StatusText.h"
#include "app/ZedOpenFileDlg.h"
#include "app/settings/QSettingsStore.h"
#include "app/ui/DisplayText.h"
#include "app/ui/QtUserInterface.h"
#include "export/AutoExport.h"
#include "records/RecordSettings.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/AppFixture.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::ScriptedUserInterface;

// Adds to the application fixture a scripted save dialog and a counter for the return to panel
// control. Both are lists or counts a test can read after the command has run.
class AppTest : public test::AppFixture {
  protected:
    // The callbacks are set between makeApp() and startApp(), so that they are in place for
    // whatever start up does. A failed start is kept in started and is not a test failure here,
    // because one test expects it.
    COdoApp& start(const std::vector<std::string>& args = {}) {
        makeApp();
        // Each request is noted and takes the next queued answer. An empty queue acts as a
        // cancelled dialog, so a save that asks once more than the test planned ends there and
        // does not hang.
        app->saveFileDialog = [this](const SaveFileRequest& r) -> std::optional<std::string> {
            saveRequests.push_back(r);
            if (saveAnswers.empty()) return std::nullopt;
            auto a = saveAnswers.front();
            saveAnswers.pop_front();
            return a;
        };
        app->returnToPanel = [this] {
            ++panelReturns;
            return true;
        };
        started = startApp(args);
        return *app;
    }

    // A copy of the sample in the record folder.
    std::string sampleCopy(const std::string& name) {
        const std::string path = dir.file(name);
        // Overwriting lets a test ask for the same name again and get the untouched sample back.
        fs::copy_file(test::sampleRecordPath(), path, fs::copy_options::overwrite_existing);
        return path;
    }

    // These three go through app, so they are valid after start() and not before.
    CMainFrame& frame() { return *app->mainFrame(); }
    COdoView& view() { return *frame().view(); }
    COdoDoc& doc() { return app->document(); }

    // Sends the release straight to the view, so it needs no keyboard focus and has been handled
    // when this returns. autoRepeat marks the releases that Qt reports while a key is held down.
    void release(int key, bool autoRepeat = false) {
        QKeyEvent e(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(&view(), &e);
    }

    bool started = false;
    std::vector<SaveFileRequest> saveRequests;
    // An empty optional in the queue is a cancel, the same as an exhausted queue.
    std::deque<std::optional<std::string>> saveAnswers;
    int panelReturns = 0;
};

// Texts of a menu's items, "-" for separators, popups followed by their items in brackets.
std::vector<std::string> itemTexts(const QList<QAction*>& actions) {
    // Flattens the tree into one list so that a whole menu can be compared with ==. A popup gives
    // its text with " [", then its items indented by two blanks a level, then "]".
    std::vector<std::string> out;
    for (QAction* a : actions) {
        if (a->isSeparator()) {
            out.push_back("-");
        } else if (a->menu()) {
            out.push_back(a->text().toStdString() + " [");
            for (const auto& s : itemTexts(a->menu()->actions()))
                out.push_back("  " + s);
            out.push_back("]");
        } else {
            out.push_back(a->text().toStdString());
        }
    }
    return out;
}

std::vector<std::string> barTexts(CMainFrame& f) {
    std::vector<std::string> out;
    for (QAction* a : f.menuBar()->actions())
        out.push_back(a->text().toStdString());
    return out;
}

std::vector<std::string> filePopup(CMainFrame& f) {
    // File is the first entry of the menu bar in both menus, the main one and the record one.
    return itemTexts(f.menuBar()->actions().front()->menu()->actions());
}

// A command can sit in several menus, and it counts as enabled when all its items are. A command
// that is in no menu gives false as well, so EXPECT_FALSE(enabled(...)) does not prove that the
// item is there.
bool enabled(CMainFrame& f, int id) {
    const auto actions = f.menuActions(id);
    if (actions.empty()) return false;
    for (QAction* a : actions)
        if (!a->isEnabled()) return false;
    return true;
}

TEST_F(AppTest, StartsWithAnEmptyProfileShowingTheMainMenu) {
    // QSettings is pointed at a temporary folder before the first store is made; otherwise the
    // test would read and change the settings of the person running it.
    QTemporaryDir config;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    const fs::path before = fs::current_path();
    {
        // Uses the real settings store in place of the fixture's memory store, so the application
        // is made by hand here.
        QSettingsStore profile;
        COdoApp a(profile, dialogs, ui);
        // Stands for a device that does not answer.
        a.versionQuery = [](std::string&) { return false; };
        ASSERT_TRUE(a.InitInstance({}));
        EXPECT_EQ(a.version, "5.8");
        // 128 is the main menu, shown without a record; 146, in later tests, is the menu with a
        // record loaded.
        EXPECT_EQ(a.mainFrame()->currentMenu(), 128);
        EXPECT_EQ(a.mainFrame()->windowTitle(), "LUMO");
        EXPECT_EQ(a.mainFrame()->messagePane()->text(), "Ready");
        EXPECT_TRUE(a.mainFrame()->isVisible());
        EXPECT_TRUE(a.mainFrame()->windowState() & Qt::WindowMaximized);
        EXPECT_EQ(a.document().recordsLoaded, 0);
        // Empty record folder: the current folder, which stays where it was.
        EXPECT_EQ(a.appInfo.filePath, before.string());
        EXPECT_EQ(fs::current_path(), before);
        EXPECT_EQ(a.settings.installDir,
                  QCoreApplication::applicationDirPath().toStdString() + "/");
        std::vector<std::string> indicators;
        for (QLabel* l : a.mainFrame()->indicators())
            indicators.push_back(l->text().toStdString());
        EXPECT_EQ(indicators, (std::vector<std::string>{"CAP", "NUM", "SCRL"}));
        // The application is left and, at the end of this block, destroyed together with its
        // store, before the settings are opened again to see what was written.
        a.ExitInstance();
        a.mainFrame()->hide();
    }
    // A second, plain QSettings on the same names, so the keys are checked as they are stored and
    // not through the class that wrote them.
    QSettings written(QStringLiteral("Corlith-inc"), QStringLiteral("LUMO"));
    EXPECT_EQ(written.value("Settings/InstallDir").toString().toStdString(),
              QCoreApplication::applicationDirPath().toStdString() + "/");
    EXPECT_EQ(written.value("Settings/AutoExportPdf").toInt(), 0);
    EXPECT_TRUE(written.contains("Settings/USBEnabled"));
}

TEST_F(AppTest, CommandLineFileOpensIntoTheDocumentAndTheRecordMenu) {
    const std::string path = sampleCopy("three-taps.tst-lumo");
    // The file is opened during start up, so the record menu is there by the time start() returns.
    start({path});
    ASSERT_TRUE(started);
    EXPECT_EQ(doc().recordsLoaded, 1);
    EXPECT_EQ(frame().currentMenu(), 146);
    EXPECT_EQ(doc().GetPathName(), path);
    EXPECT_EQ(app->recentFiles.files(), std::vector<std::string>{path});
    EXPECT_EQ(fs::current_path(), dir.path());
}

TEST_F(AppTest, CommandLineFileThatCannotBeReadFailsStartUpWithAMessage) {
    const std::string path = dir.file("broken.tst-lumo");
    // The file can be read but holds no record. The message then gives the reason after the path,
    // on a line of its own.
    std::ofstream(path) << "not a record";
    start({path});
    EXPECT_FALSE(started);
    // Asserted, because the next lines read the first message.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].caption, "LUMO");
    EXPECT_EQ(ui.messages[0].text,
              "Unable to open test file " + path +
                  "\nIt is not a test record (no record, device-image or legacy text file, or "
                  "damaged).");
}

TEST_F(AppTest, PageListsOfSingleRecordsAndOverlays) {
    using Pages = std::vector<PageEntry>;
    // Three tests without error tables, results or plan.
    luTest plain = test::sampleRecord();
    // Without a burden table a test has no error table page.
    for (auto& t : plain.tests)
        t.szBurdenTable.clear();
    ASSERT_TRUE(plain.save(dir.file("plain.tst-lumo")));
    start();
    ASSERT_TRUE(app->OpenDocumentFile(dir.file("plain.tst-lumo")));
    // An entry is the test's index and then the page's kind: 1 for the test's own page, 2 for its
    // error tables, 3 for the summary. Three tests without tables give three pages of kind 1 and
    // the summary.
    EXPECT_EQ(doc().pages, (Pages{{0, 1}, {1, 1}, {2, 1}, {0, 3}}));
    EXPECT_EQ(doc().overlayCount(), 0);

    // The sample: every test has an error table.
    ASSERT_TRUE(app->OpenDocumentFile(sampleCopy("sample.tst-lumo")));
    // Three tests with two pages each and the summary: 3 x 2 + 1 = 7 pages.
    EXPECT_EQ(doc().pages, (Pages{{0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 1}, {2, 2}, {0, 3}}));

    // Overlay of two records: graph and data page per test, no summary.
    app->overlay = {true, 2, {dir.file("plain.tst-lumo"), dir.file("sample.tst-lumo")}};
    // With overlay.on set, opening the first file loads both files of the list.
    ASSERT_TRUE(app->OpenDocumentFile(app->overlay.files[0]));
    // Left on, the flag would turn the next open into an overlay as well.
    app->overlay.on = false;
    EXPECT_EQ(doc().overlayCount(), 2);
    // The first record has no error tables, yet each test still gets both overlay pages: 3 x 2 =
    // 6. Kind 5 is the graph and 6 the data page.
    EXPECT_EQ(doc().pages, (Pages{{0, 5}, {0, 6}, {1, 5}, {1, 6}, {2, 5}, {2, 6}}));
    EXPECT_EQ(doc().records[1].company, test::sampleRecord().company);

    // An overlay whose second file fails ends empty, back on the main menu.
    app->overlay = {true, 2, {dir.file("plain.tst-lumo"), dir.file("missing.tst-lumo")}};
    // The first file is good and loads, but a failing second one must not leave half an overlay
    // behind, so the document ends with no record and no pages.
    EXPECT_FALSE(app->OpenDocumentFile(app->overlay.files[0]));
    app->overlay.on = false;
    EXPECT_EQ(doc().recordsLoaded, 0);
    EXPECT_TRUE(doc().pages.empty());
    EXPECT_EQ(frame().currentMenu(), 128);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(AppTest, PagingKeysActOnReleaseWithTheirRedrawRules) {
    start({sampleCopy("three-taps.tst-lumo")});
    const int last = doc().pageCount() - 1;
    // Seven pages, counted from 0: three tests with two pages each and the summary.
    ASSERT_EQ(last, 6);
    // The running count. Each ++redraws below expects exactly one more redraw, and a plain redraws
    // expects none.
    int redraws = view().redrawRequests();

    release(Qt::Key_PageUp); // first page: nothing
    EXPECT_EQ(doc().currentPage, 0);
    EXPECT_EQ(view().redrawRequests(), redraws);

    release(Qt::Key_Home); // Home always redraws
    EXPECT_EQ(doc().currentPage, 0);
    // Already on the first page, Home still asks for a redraw, where Page Up above did not.
    EXPECT_EQ(view().redrawRequests(), ++redraws);

    // A held key: presses and repeated releases do nothing, the real release one page.
    QTest::keyPress(&view(), Qt::Key_PageDown);
    // Counting these would turn several pages for one held key.
    release(Qt::Key_PageDown, true);
    release(Qt::Key_PageDown, true);
    EXPECT_EQ(doc().currentPage, 0);
    release(Qt::Key_PageDown);
    EXPECT_EQ(doc().currentPage, 1);
    EXPECT_EQ(view().redrawRequests(), ++redraws);

    release(Qt::Key_End);
    EXPECT_EQ(doc().currentPage, last);
    EXPECT_EQ(doc().pages[static_cast<std::size_t>(last)].kind, 3); // the summary
    EXPECT_EQ(view().redrawRequests(), ++redraws);

    // Page Down stops at the last page and does not wrap round to the first.
    release(Qt::Key_PageDown); // last page: nothing
    EXPECT_EQ(doc().currentPage, last);
    EXPECT_EQ(view().redrawRequests(), redraws);

    release(Qt::Key_PageUp);
    EXPECT_EQ(doc().currentPage, last - 1);
    EXPECT_EQ(view().redrawRequests(), ++redraws);

    // Resizing draws the same page at the new size.
    view().resize(640, 480);
    // render() draws the view into an image of its present size, so no picture is read from the
    // screen.
    QImage small(view().size(), QImage::Format_RGB32);
    view().render(&small);
    view().resize(1000, 700);
    QImage large(view().size(), QImage::Format_RGB32);
    view().render(&large);
    EXPECT_EQ(doc().currentPage, last - 1);
    EXPECT_EQ(large.size(), QSize(1000, 700));
    // The renderer paints the white page over the whole area at either size.
    EXPECT_EQ(large.pixelColor(500, 350).lightness() > 200,
              small.pixelColor(320, 240).lightness() > 200);

    // Without a record the keys do nothing.
    app->OnFileNew();
    // Read again, because closing the record may have redrawn the view by itself.
    redraws = view().redrawRequests();
    release(Qt::Key_End);
    EXPECT_EQ(doc().currentPage, 0);
    EXPECT_EQ(view().redrawRequests(), redraws);
}

TEST_F(AppTest, MenusFollowTheDocumentState) {
    start();
    EXPECT_EQ(barTexts(frame()),
              (std::vector<std::string>{"&File", "Recall-Test", "Overlay-Test", "Run-Test",
                                        "Retrieve-Test", "Test-Plan", "File-Utilities",
                                        "Application", "&Help"}));
    // Compared as a whole, so wording, order, separators and the shortcut after the tab all count.
    // Some items end in three dots and others in the single ellipsis character, and the two do not
    // compare equal.
    const std::vector<std::string> file128{"Recall Test\tCtrl+O",
                                           "Overlay-Test",
                                           "-",
                                           "Close Test",
                                           "Save Test",
                                           "-",
                                           "Test Plan [",
                                           "  Create Test Plan",
                                           "  Modify Test Plan",
                                           "  Transfer Test Plan to device",
                                           "  Retrieve Test Plan from device",
                                           "]",
                                           "-",
                                           "Run Test",
                                           "-",
                                           "Retrieve Test Record From Device...\tCtrl+D",
                                           "-",
                                           "File Utilities [",
                                           "  File Manipulation",
                                           "  Export Test to Text File",
                                           "  Export Selected…",
                                           "  Job Report…",
                                           "  Add Folder to Library…",
                                           "]",
                                           "-",
                                           "Return Device to Panel Control",
                                           "-",
                                           "Application Setup...",
                                           "-",
                                           "&Print...\tCtrl+P",
                                           "Print Pre&view",
                                           "P&rint Setup...",
                                           "-",
                                           "Recent File",
                                           "-",
                                           "E&xit"};
    EXPECT_EQ(filePopup(frame()), file128);

    app->OpenDocumentFile(sampleCopy("three-taps.tst-lumo"));
    EXPECT_EQ(barTexts(frame()), (std::vector<std::string>{"&File", "Close", "Save", "Print",
                                                           "&View", "&Help", "Export"}));
    const auto file146 = filePopup(frame());
    // std::count compares whole entries, so the indented text is needed to find an item of a
    // popup. Both items are in the main menu and must be gone from this one.
    EXPECT_EQ(std::count(file146.begin(), file146.end(), "Overlay-Test"), 0);
    EXPECT_EQ(std::count(file146.begin(), file146.end(), "  Transfer Test Plan to device"), 0);
    // Looked for as one unbroken run inside the File menu, so a command added to this popup must
    // be added here at its place.
    const std::vector<std::string> utilities{"File Utilities [",
                                             "  File Manipulation",
                                             "  Override Test Data",
                                             "  Export Test to Text File",
                                             "  Export Selected…",
                                             "  Job Report…",
                                             "  Add Folder to Library…",
                                             "  Export Test to Excel",
                                             "  CT Rating...",
                                             "  CT History",
                                             "]"};
    EXPECT_NE(std::search(file146.begin(), file146.end(), utilities.begin(), utilities.end()),
              file146.end());
    // The recent file takes the place of "Recent File". A long path (a long TMPDIR) is cut in
    // the middle to fit the menu; its start and the file name stay.
    const std::string folderStart = dir.file("").substr(0, 8);
    // The "&1 " in front is the number key of the first recent file. The count must be 1, so an
    // entry listed twice fails too.
    EXPECT_EQ(std::count_if(file146.begin(), file146.end(),
                            [&](const std::string& item) {
                                return item.starts_with("&1 " + folderStart) &&
                                       item.ends_with("/three-taps.tst-lumo");
                            }),
              1);
    // The placeholder goes as soon as there is a real entry.
    EXPECT_EQ(std::count(file146.begin(), file146.end(), "Recent File"), 0);

    app->OnFileNew();
    EXPECT_EQ(frame().currentMenu(), 128);
}

TEST_F(AppTest, EnableRulesOfTheCommandTable) {
    start();
    // No record: Save Test and Ctrl+S are off; Recall, the exports, the panel return are on.
    EXPECT_FALSE(enabled(frame(), cmd::SaveTest));
    // The shortcut is an action of its own, so it is checked apart from the menu item.
    EXPECT_FALSE(frame().accelerator(cmd::FileSave)->isEnabled());
    for (int id : {cmd::RecallTest, cmd::OverlayTest, cmd::FileNew, cmd::FileManipulation,
                   cmd::ExportText, cmd::ReturnToPanel, cmd::About, cmd::Exit})
        EXPECT_TRUE(enabled(frame(), id)) << id;
    EXPECT_TRUE(frame().accelerator(cmd::RecallTest)->isEnabled());
    // The device dialogs register their commands from their own layer; without them the
    // items stay in the menu, disabled.
    for (int id : {cmd::RunTest, cmd::CreatePlan, cmd::RetrieveTest})
        EXPECT_FALSE(enabled(frame(), id)) << id;

    app->OpenDocumentFile(sampleCopy("three-taps.tst-lumo"));
    for (int id : {cmd::SaveTest, cmd::SaveAs, cmd::ExportExcel, cmd::Export})
        EXPECT_TRUE(enabled(frame(), id)) << id;
    EXPECT_TRUE(frame().accelerator(cmd::FileSave)->isEnabled());
    // The item is in the record menu, as the list in the test above shows, and stays off with this
    // record loaded.
    EXPECT_FALSE(enabled(frame(), cmd::OverrideData));

    // The status bar prompt of a highlighted item.
    QMenu* file = frame().menuBar()->actions().front()->menu();
    // popup() returns at once, unlike exec(), so the test can highlight an item while the menu is
    // open.
    file->popup(QPoint(0, 0));
    file->setActiveAction(frame().menuActions(cmd::RecallTest).front());
    EXPECT_EQ(frame().statusBar()->currentMessage(), "Load a test from disk.");
    file->hide();
}

TEST_F(AppTest, CaptionNamesTheFileAlsoAfterSaveAs) {
    start({sampleCopy("three-taps.tst-lumo")});
    EXPECT_EQ(frame().windowTitle(), "three-taps.tst-lumo \u2013 LUMO");
    // Queued before the command, because the save dialog is answered while OnCommand runs.
    saveAnswers.push_back(dir.file("renamed.tst-lumo"));
    frame().OnCommand(cmd::SaveAs);
    ASSERT_EQ(saveRequests.size(), 1u);
    EXPECT_EQ(saveRequests[0].defaultExtension, ".tst-lumo");
    EXPECT_EQ(saveRequests[0].filter, "Test (*.tst-lumo)");
    EXPECT_EQ(saveRequests[0].initialFolder, dir.path().string());
    EXPECT_TRUE(fs::exists(dir.file("renamed.tst-lumo")));
    // After Save As the document belongs to the new file: a later plain save goes there, and the
    // caption follows.
    EXPECT_EQ(doc().GetPathName(), dir.file("renamed.tst-lumo"));
    EXPECT_EQ(frame().windowTitle(), "renamed.tst-lumo \u2013 LUMO");
    EXPECT_TRUE(ui.questions.empty()); // Save As never asks before overwriting

    // An existing file is overwritten without a question.
    saveAnswers.push_back(dir.file("three-taps.tst-lumo"));
    frame().OnCommand(cmd::SaveAs);
    EXPECT_TRUE(ui.questions.empty());
    // Saving under a name puts it at the front of the recent files, even when it was in the list
    // already.
    EXPECT_EQ(app->recentFiles.files().front(), dir.file("three-taps.tst-lumo"));
    EXPECT_EQ(frame().windowTitle(), "three-taps.tst-lumo \u2013 LUMO");
}

TEST_F(AppTest, SavingATemporaryRecordAsksForANameAndNoAsksAgain) {
    // A record of this name counts as temporary: saving it asks for a name where an ordinary
    // record is written in place.
    const std::string temp = sampleCopy("RunTest.test");
    const std::string existing = dir.file("existing.test");
    // Text that is no record, so the test can tell later whether the file was overwritten, both by
    // reading it and by loading it.
    std::ofstream(existing) << "keep me";
    start({temp});
    ASSERT_TRUE(started);

    // The first answer names a file that exists. The No below refuses to overwrite it, and the
    // save dialog comes up a second time and gets the second name.
    saveAnswers = {existing, dir.file("kept.test")};
    ui.answers = {Answer::No};
    frame().OnCommand(cmd::SaveTest);
    ASSERT_EQ(saveRequests.size(), 2u);
    for (const auto& r : saveRequests) {
        // The extension offered follows that of the document's file: .test here, .tst-lumo in the
        // Save As test.
        EXPECT_EQ(r.defaultExtension, ".test");
        EXPECT_EQ(r.filter, "Test (*.test)");
        EXPECT_EQ(r.initialFolder, dir.path().string());
    }
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0],
              (ScriptedUserInterface::Message{"LUMO", "Do you want to overwrite file"}));
    std::ifstream in(existing);
    // The extra parentheses round the first iterator keep this from being read as the declaration
    // of a function.
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "keep me");
    EXPECT_TRUE(fs::exists(dir.file("kept.test")));
    // The document has taken the new name, so the temporary file must be opened again for the next
    // part.
    EXPECT_EQ(doc().GetPathName(), dir.file("kept.test"));

    // Yes overwrites; Cancel (dialog or question) writes nothing.
    ASSERT_TRUE(app->OpenDocumentFile(temp));
    saveRequests.clear();
    saveAnswers = {existing};
    ui.answers = {Answer::Cancel};
    // False tells the caller that nothing was saved.
    EXPECT_FALSE(doc().OnSaveDocument(doc().GetPathName()));
    saveAnswers = {existing};
    ui.answers = {Answer::Yes};
    EXPECT_TRUE(doc().OnSaveDocument(doc().GetPathName()));
    // The file held plain text before, so a successful load shows that the record replaced it.
    EXPECT_TRUE(luTest().load(existing, RecordSettings{}));
    // With no answers left the save dialog is cancelled, which also ends in false, and the
    // document keeps its temporary name.
    saveAnswers.clear();
    ASSERT_TRUE(app->OpenDocumentFile(temp));
    EXPECT_FALSE(doc().OnSaveDocument(doc().GetPathName()));
    EXPECT_EQ(doc().GetPathName(), temp);
}

TEST_F(AppTest, CloseOfATemporaryRecordGoesThroughTheSaveRule) {
    start({sampleCopy("RunTest.test")});
    // Queued for the one dialog that closing the record must bring up.
    saveAnswers.push_back(dir.file("after-run.test"));
    // Closing must save first and then empty the document. The other way round there would be
    // nothing left to write.
    frame().accelerator(cmd::FileNew)->trigger(); // Ctrl+N
    EXPECT_EQ(saveRequests.size(), 1u);
    EXPECT_TRUE(fs::exists(dir.file("after-run.test")));
    EXPECT_EQ(doc().recordsLoaded, 0);
    EXPECT_EQ(frame().currentMenu(), 128);

    // Leaving the application asks the same way.
    ASSERT_TRUE(app->OpenDocumentFile(dir.file("RunTest.test")));
    // The queued answer is used up, so this dialog is cancelled. What counts is that it was shown:
    // the number of requests goes from 1 to 2.
    frame().close();
    EXPECT_EQ(saveRequests.size(), 2u);
}

TEST_F(AppTest, OrdinarySaveWritesInPlaceAndAFailedWriteIsReported) {
    const std::string path = sampleCopy("three-taps.tst-lumo");
    start({path});
    frame().accelerator(cmd::FileSave)->trigger(); // Ctrl+S
    // A record with an ordinary name goes back to its own file without a save dialog.
    EXPECT_TRUE(saveRequests.empty());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(luTest().load(path, RecordSettings{}));

    // The folder of this name does not exist and saving does not make it, so the write fails and
    // the message ends with the system's reason.
    saveAnswers.push_back(dir.file("no-such-folder/x.tst-lumo"));
    frame().OnCommand(cmd::SaveAs);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Unable to save test file " +
                                       dir.file("no-such-folder/x.tst-lumo") +
                                       ": No such file or directory");
    EXPECT_EQ(doc().GetPathName(), path); // the document keeps the file it has
}

TEST_F(AppTest, FileManipulationAndPanelReturnWorkWithoutARecord) {
    start();
    // Opens the record folder through the dialog object, which just notes the path here, so no
    // file manager starts during the test.
    frame().OnCommand(cmd::FileManipulation);
    frame().OnCommand(cmd::ReturnToPanel);
    EXPECT_EQ(dialogs.openedFolders, std::vector<std::string>{dir.path().string()});
    EXPECT_EQ(panelReturns, 1);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(AppTest, RecentFileThatIsGoneLeavesTheListWithAMessage) {
    // The list is read from the store at start up, so both entries are written before start().
    store.writeString("Recent File List", "File1", dir.file("gone.tst-lumo"));
    store.writeString("Recent File List", "File2", sampleCopy("three-taps.tst-lumo"));
    start();
    ASSERT_EQ(app->recentFiles.files().size(), 2u);
    // The first entry names no file. It leaves the list with one message, and the second entry
    // moves up, so the same command opens that one next.
    frame().OnCommand(cmd::RecentFile1);
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(app->recentFiles.files(), std::vector<std::string>{dir.file("three-taps.tst-lumo")});
    frame().OnCommand(cmd::RecentFile1);
    EXPECT_EQ(doc().recordsLoaded, 1);
    // Leaving writes the list back to the store.
    app->ExitInstance();
    EXPECT_EQ(store.getString("Recent File List", "File1"), dir.file("three-taps.tst-lumo"));
    // With one file left the second key must not bring the old entry back at the next start.
    EXPECT_EQ(store.getString("Recent File List", "File2"), "");
}

TEST_F(AppTest, ExportCommandRemakesOutputsThatAreNewerThanTheRecord) {
    // Written before start(), because the application takes its settings from the store during
    // start up.
    store.writeInt("Settings", "AutoExportXml", 1);
    const std::string path = sampleCopy("three-taps.tst-lumo");
    start({path});
    // Opening exported the XML report data, once the record library said what the CT's
    // rating is.
    const auto answered = [&] {
        // An export can be held back until the library has answered, and that answer comes through
        // the event loop. So the wait runs events until no export is held and no rating is
        // awaited.
        return test::waitUntil(
            [&] { return app->heldExports().size() == 0 && !app->document().ratingPending(); });
    };
    ASSERT_TRUE(answered());
    const std::string xml = dir.file("Xml/three-taps.xml");
    ASSERT_TRUE(fs::exists(xml));
    // An hour newer than the record, so the file counts as up to date. The odd time also serves as
    // a mark: a file made again gets the present time and loses it.
    const auto future = fs::last_write_time(path) + std::chrono::hours(1);
    fs::last_write_time(xml, future);
    app->OpenDocumentFile(path); // fresh output: not made again
    ASSERT_TRUE(answered());
    // Opening skips an output that is newer than its record.
    EXPECT_EQ(fs::last_write_time(xml), future);
    EXPECT_EQ(frame().messagePane()->text(), "Ready");
    frame().OnCommand(cmd::Export);
    // The command makes the output again even though it is newer; that is what sets it apart from
    // the export on opening.
    EXPECT_NE(fs::last_write_time(xml), future);
    EXPECT_TRUE(ui.messages.empty());
    // The status bar says what was written and where, until the next command starts.
    EXPECT_EQ(frame().messagePane()->text().toStdString(), "Exported XML to " + dir.file("Xml"));
    // Any command would do here: the export text goes when the next one starts.
    frame().OnCommand(cmd::ReturnToPanel);
    EXPECT_EQ(frame().messagePane()->text(), "Ready");
}

TEST_F(AppTest, ExportCommandWithEveryOutputOffMakesNothing) {
    start({sampleCopy("three-taps.tst-lumo")});
    frame().OnCommand(cmd::Export);
    EXPECT_FALSE(fs::exists(dir.file("Xml")));
    // With nothing to make, the wait box must not flash up either.
    EXPECT_TRUE(ui.waitDialogs.empty());
    EXPECT_EQ(frame().messagePane()->text(),
              "Nothing exported: turn on Xml, PDF or Excel in Application Setup");
}

TEST(StatusText, WhatAnExportWroteAndWhere) {
    using Kind = ExportOutput::Kind;
    // A case lists the outputs of one export, with the path and whether it was written, and the
    // text the status bar must show.
    struct Case {
        std::vector<ExportOutput> outputs;
        const char* text;
    };
    // Page images that were written are not mentioned, as in the second case, but failed ones are,
    // as in the last. Folders are named for the outputs that were written, without the file name.
    const Case cases[] = {
        {{}, "Nothing exported: turn on Xml, PDF or Excel in Application Setup"},
        {{{Kind::Images, "/r/images", true},
          {Kind::Xml, "/r/Xml/a.xml", true},
          {Kind::Pdf, "/r/pdf/a.pdf", true},
          {Kind::Workbook, "/r/Excel/a.xlsx", true}},
         "Exported XML, PDF and workbook to /r/Xml, /r/pdf, /r/Excel"},
        {{{Kind::Images, "/r/images", true},
          {Kind::Xml, "/r/Xml/a.xml", true},
          {Kind::Pdf, "/r/pdf/a.pdf", false}},
         "Exported XML to /r/Xml; PDF failed"},
        {{{Kind::Workbook, "/r/Excel/a.xlsx", true}}, "Exported workbook to /r/Excel"},
        {{{Kind::Images, "/r/images", false}, {Kind::Xml, "/r/Xml/a.xml", false}},
         "Export failed: page images and XML"},
    };
    for (const Case& c : cases) {
        // exportStatusText reads the outputs alone here; the rest of the result keeps its
        // defaults.
        AutoExportResult result;
        result.outputs = c.outputs;
        EXPECT_EQ(exportStatusText(result), c.text);
    }
    // Nothing saved gives an empty text and not "0 plans". The noun takes its s from 2 on.
    EXPECT_EQ(savedStatusText(0, "plan", "/p"), "");
    EXPECT_EQ(savedStatusText(1, "plan", "/p"), "1 plan saved in /p");
    EXPECT_EQ(savedStatusText(2, "record", "/p"), "2 records saved in /p");
    // A transfer of several items: all saved, some, none, or nothing tried.
    const std::vector<TransferFailure> two{{3, "Device not available"}, {4, "aborted"}};
    // When the number saved equals the number tried, the text is the short one, without "of".
    EXPECT_EQ(savedStatusText(4, 4, "record", "/p", {}), "4 records saved in /p");
    // Each failure is added with the item's own number, here 3 and 4, and not with its place in
    // the list.
    EXPECT_EQ(savedStatusText(2, 4, "record", "/p", two),
              "2 of 4 records saved in /p; record 3 failed: Device not available; record 4 "
              "failed: aborted");
    // In the "of" form the noun follows the total: 0 of 1 plan, but 1 of 2 records.
    EXPECT_EQ(savedStatusText(0, 1, "plan", "/p", {{7, "Error reading data from KEPA"}}),
              "0 of 1 plan saved in /p; plan 7 failed: Error reading data from KEPA");
    EXPECT_EQ(savedStatusText(1, 2, "record", "/p", {}), "1 of 2 records saved in /p");
    // None saved and no failure given means there is nothing to report, so the text is empty.
    EXPECT_EQ(savedStatusText(0, 2, "record", "/p", {}), "");
}

TEST_F(AppTest, PagePaneNamesThePageInView) {
    // The planned sample: three taps, each with an error table, the summary and the plan.
    const std::string path = dir.file("feeder4.tst-lumo");
    // This sample has a test plan, which adds a last page: 3 x 2 test pages, the summary and the
    // plan make the 8 below.
    fs::copy_file(std::string(LUMO_SAMPLES_DIR) + "/feeder4-planned.tst-lumo", path);
    start();
    QLabel* pane = frame().pagePane();
    EXPECT_TRUE(pane->isHidden()); // nothing shown
    ASSERT_TRUE(app->OpenDocumentFile(path));
    // Reads the label afresh at each call, because the text changes with every page turn.
    auto text = [&] { return pane->text().toStdString(); };
    EXPECT_FALSE(pane->isHidden());
    EXPECT_EQ(text(), "Page 1 of 8 · Test 1 · X1-X5");
    release(Qt::Key_PageDown);
    // The second page belongs to the same test and adds what it shows. Numbers in the text count
    // from 1, those in the page list from 0.
    EXPECT_EQ(text(), "Page 2 of 8 · Test 1 · X1-X5 · Error tables");
    release(Qt::Key_PageDown);
    EXPECT_EQ(text(), "Page 3 of 8 · Test 2 · X2-X5");
    release(Qt::Key_End);
    EXPECT_EQ(text(), "Page 8 of 8 · Test plan");
    release(Qt::Key_PageUp);
    EXPECT_EQ(text(), "Page 7 of 8 · Summary");

    app->overlay = {true, 2, {path, path}};
    ASSERT_TRUE(app->OpenDocumentFile(path));
    app->overlay.on = false;
    // The same file laid over itself: two pages for each of three tests make 6, with neither
    // summary nor plan.
    EXPECT_EQ(text(), "Page 1 of 6 · Test 1 · X1-X5 · Overlay graph");

    app->OnFileNew();
    // Without a record the pane is hidden again, as it was at the start.
    EXPECT_TRUE(pane->isHidden());
}

TEST_F(AppTest, RecallAndOverlayOpenWhatTheOpenTestDialogReturns) {
    sampleCopy("first.tst-lumo");
    sampleCopy("second.tst-lumo");
    start();
    // The dialog answer below holds this by reference, so one answer serves the whole test and a
    // new pick takes effect at the next command.
    std::vector<int> pick; // rows the "user" selects before OK
    std::string caption;
    // Plays the user: notes the caption, selects the picked rows and presses OK.
    dialogs.answer<ZedOpenFileDlg>([&](ZedOpenFileDlg& dlg) {
        dlg.show();
        caption = dlg.windowTitle().toStdString();
        for (int row : pick)
            dlg.list()->topLevelItem(row)->setSelected(true);
        dlg.OnOK();
        dlg.hide();
        // The class has a result() of its own that gives a file name, so Qt's code has to be asked
        // for by the base class name.
        return dlg.QDialog::result() == QDialog::Accepted;
    });
    pick = {0};
    frame().accelerator(cmd::RecallTest)->trigger(); // Ctrl+O
    EXPECT_EQ(caption, "Open Test");
    EXPECT_EQ(doc().recordsLoaded, 1);
    EXPECT_EQ(frame().currentMenu(), 146);

    // Emptied first, so that a refused overlay can be seen to load nothing.
    app->OnFileNew();
    frame().OnCommand(cmd::OverlayTest); // one file: refused
    // The caption is what tells the user which of the two uses of the same dialog is open.
    EXPECT_EQ(caption, "Select Two Tests to overlay by holding down control key");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Select only 2 files to overlay");
    // pick still holds one row, and an overlay needs two, so the document stays empty.
    EXPECT_EQ(doc().recordsLoaded, 0);

    pick = {0, 1};
    frame().OnCommand(cmd::OverlayTest);
    EXPECT_EQ(doc().overlayCount(), 2);
    EXPECT_EQ(doc().pages.front(), (PageEntry{0, 5}));
    EXPECT_FALSE(app->overlay.on); // later opens load one record again
    pick = {};
    frame().OnCommand(cmd::RecallTest); // no selection: asked for one, nothing opened
    EXPECT_EQ(ui.messages.back().text, "Please select test first");
    // The overlay from before is still shown: a recall that opens nothing must not close what is
    // there.
    EXPECT_EQ(doc().overlayCount(), 2);
}

// A library record whose file is gone since it was added (a stick unplugged): the record shown
// stays, and the message names the file and its folder.
TEST_F(AppTest, ARecordGoneFromItsFolderKeepsTheShownRecord) {
    // Set before start(), so that the library keeps its data in the test's folder and not in that
    // of the person running it.
    test::EnvGuard data{"XDG_DATA_HOME", dir.file("data").c_str()};
    fs::create_directories(dir.path() / "stick");
    const std::string gone = dir.file("stick/gone.tst-lumo");
    // The company name is what the search below finds the record by.
    ASSERT_TRUE(test::writeRecord(gone, 0x05, 0x14, 0x19, 10, 0, 0, "Gone Utility"));
    const std::string shown = sampleCopy("shown.tst-lumo");
    start({shown});
    app->library().add(gone, RecordSettings{});
    // The library takes records in on a thread of its own. Removing the file before it is done
    // could leave the record out of the library, and the test would then find no row.
    ASSERT_TRUE(app->library().feeder().waitIdle(std::chrono::seconds(30)));
    ASSERT_EQ(app->library().feeder().lastError(), "");
    fs::remove(gone);

    for (const int command : {cmd::RecallTest, cmd::OverlayTest}) {
        // Registered again in each round, because the answer depends on the command being run.
        dialogs.answer<ZedOpenFileDlg>([&](ZedOpenFileDlg& dlg) {
            dlg.show();
            // A search is answered later through the event loop, so the rows may be read once
            // searching() is false and not straight after a change.
            const auto searched = [&] { return test::waitUntil([&] { return !dlg.searching(); }); };
            // The second choice of the scope box searches the library, which still knows the
            // record whose file is gone.
            dlg.scopeBox()->setCurrentIndex(1);
            EXPECT_TRUE(searched());
            // The overlay takes the gone record and the one shown, which is there.
            if (command == cmd::RecallTest) dlg.searchEdit()->setText("gone utility");
            EXPECT_TRUE(searched());
            // The search text leaves the one gone record. Without it the library shows two, the
            // gone one and the one opened at start up.
            EXPECT_EQ(dlg.list()->topLevelItemCount(), command == cmd::RecallTest ? 1 : 2);
            for (int row = 0; row < dlg.list()->topLevelItemCount(); ++row)
                dlg.list()->topLevelItem(row)->setSelected(true);
            dlg.OnOK();
            dlg.hide();
            return dlg.QDialog::result() == QDialog::Accepted;
        });
        // Cleared in each round, so that the single message expected below belongs to this
        // command.
        ui.messages.clear();
        frame().OnCommand(command);
        ASSERT_EQ(ui.messages.size(), 1u) << command;
        EXPECT_EQ(ui.messages[0].text, "The record gone.tst-lumo is not there any more (its "
                                       "folder: " +
                                           dir.file("stick") + ")");
        EXPECT_EQ(doc().recordsLoaded, 1) << command;
        // In the overlay round one of the two files is there, and even so nothing of the new
        // choice may replace the record shown.
        EXPECT_EQ(doc().overlayCount(), 0) << command;
        EXPECT_EQ(doc().GetPathName(), shown) << command;
        EXPECT_EQ(frame().currentMenu(), 146) << command;
    }
}

TEST_F(AppTest, AboutShowsTheDeviceReplyAndTheProgramVersion) {
    int queries = 0;
    // The reply comes in through the reference, and the returned value says whether there was one.
    // The blank at its start has to reach the label unchanged.
    CAboutDlg answered("5.8", [&](std::string& line) {
        ++queries;
        line = " LUMO-M400X 3.2";
        return true;
    });
    answered.show();
    // Lets the events that follow show() run before the labels are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(answered.programVersion()->text(), "Version: 5.8");
    EXPECT_EQ(answered.deviceVersion()->text(), " LUMO-M400X 3.2");
    // Showing the dialog asks the device once, not again with each event.
    EXPECT_EQ(queries, 1);
    CAboutDlg silent("5.8", [](std::string&) { return false; });
    silent.show();
    QCoreApplication::processEvents();
    // Without a reply the label is empty, with no error text in its place.
    EXPECT_EQ(silent.deviceVersion()->text(), "");
}

TEST(SharedRoutines, FileExistsOnlyForReadableFiles) {
    test::TempDir dir;
    std::ofstream(dir.file("a.txt")) << "x";
    EXPECT_TRUE(FileExists(dir.file("a.txt")));
    // A folder exists on disk but does not count as a file here.
    EXPECT_FALSE(FileExists(dir.path().string()));
    EXPECT_FALSE(FileExists(dir.file("missing.txt")));
    EXPECT_FALSE(FileExists(""));
}

TEST(QtUserInterface, CaptionIsTheMainWindowsTitleAndTheWaitBoxRunsItsWork) {
    test::ensureWidgetApplication();
    QWidget window;
    window.setWindowTitle("LUMO");
    QtUserInterface qtUi;
    qtUi.setMainWindow(&window);
    // The caption is that of the window set above, so setMainWindow comes first.
    EXPECT_EQ(qtUi.MainCaption(), "LUMO");
    qtUi.SetMainCaption("LUMO        [Connected Device:  LUMO-Q5]");
    EXPECT_EQ(window.windowTitle(), "LUMO        [Connected Device:  LUMO-Q5]");

    int runs = 0;
    QString shownTitle;
    // The work runs inside the call, while the wait box is the active modal window, and the call
    // returns once it is done.
    qtUi.RunWithWaitDialog("Please Wait ...", "Performing Auto Export, please wait.", [&] {
        ++runs;
        // The title is taken while the work runs, because the box is gone afterwards. Without a
        // modal box it stays empty and the check below fails.
        if (QWidget* w = QApplication::activeModalWidget()) shownTitle = w->windowTitle();
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(shownTitle, "Please Wait ...");
    // A box left open would block the main window.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    qtUi.PumpMessages(12); // returns at once with nothing pending
}

TEST(QtUserInterface, CarriageReturnsBreakLinesInWhatTheWindowShows) {
    test::ensureWidgetApplication();
    // Two carriage returns make two line breaks, so the empty line between the texts stays.
    EXPECT_EQ(displayText("Sending plan\r\rPlease wait."), "Sending plan\n\nPlease wait.");
    // A CR LF pair is one break and not two: the text has CR LF, LF and CR, which give three line
    // feeds.
    EXPECT_EQ(displayText("a\r\nb\nc\r"), "a\nb\nc\n");
    QtUserInterface qtUi;
    QString label;
    qtUi.RunWithWaitDialog("Please Wait ...", "Transferring plan\r\rPlease wait.", [&] {
        // Reads the label while the box is up, to show that the wait box passes its text through
        // the same conversion.
        if (QWidget* w = QApplication::activeModalWidget())
            if (auto* l = w->findChild<QLabel*>()) label = l->text();
    });
    EXPECT_EQ(label, "Transferring plan\n\nPlease wait.");
}

} // namespace
} // namespace lumo
