// The team library in the window: a server that does not answer never holds up the window
// (the library works on its own thread and the status bar says it is not answering), and
// records a server that is away did not take wait on disk until it is back.

#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/COdoDoc.h"
#include "app/CSortListCtrl.h"
#include "app/CommandIds.h"
#include "app/CtHistoryDlg.h"
#include "app/JobReportCommand.h"
#include "app/LibraryAddDlg.h"
#include "app/ZedOpenFileDlg.h"
#include "core/AtomicFile.h"
#include "export/OutputKinds.h"
#include "library/RatingStore.h"
#include "library/RecordLibrary.h"
#include "library/RecordVersions.h"
#include "library/WaitingRecords.h"
#include "records/CtRating.h"
#include "tests/app/AppTestSupport.h"
#include "tests/library/LibraryFixtures.h"
#include "tests/library/TestLibraries.h"
#include "tests/support/AppFixture.h"
#include "tests/support/EnvGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <vector>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The tests of a library that stops answering say so after this, not after the window's few
// seconds: still twice the watch's tick.
constexpr std::chrono::milliseconds kNotAnsweringSoon{1000};

// A port that takes connections (the system completes them) and never says a word.
class SilentServer {
  public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), size) != 0 ||
            ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        port_ = ntohs(a.sin_port);
    }
    ~SilentServer() { close(); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// Processes stopped (SIGSTOP) for as long as the guard lives, whatever the test gives.
class StoppedProcesses {
  public:
    explicit StoppedProcesses(std::vector<int> pids) : pids_(std::move(pids)) {
        for (const int pid : pids_)
            ::kill(pid, SIGSTOP);
    }
    ~StoppedProcesses() { resume(); }
    void resume() {
        for (const int pid : pids_)
            ::kill(pid, SIGCONT);
        pids_.clear();
    }

  private:
    std::vector<int> pids_;
};

// The server processes that serve the database (its backends).
std::vector<int> backendsOf(const LibraryLocation& where) {
    std::vector<int> pids;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "teamlib-backends");
        db.setHostName(QString::fromStdString(where.host));
        db.setPort(where.port);
        db.setUserName(QString::fromStdString(where.user));
        db.setDatabaseName("postgres");
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare("SELECT pid FROM pg_stat_activity WHERE datname = ?");
            q.addBindValue(QString::fromStdString(where.database));
            if (q.exec())
                while (q.next())
                    pids.push_back(q.value(0).toInt());
            db.close();
        }
    }
    QSqlDatabase::removeDatabase("teamlib-backends");
    return pids;
}

class TeamLibraryTest : public test::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(test::writeRecord(dir.file("a.tst-lumo"), {.serial = "TL-1"}));
        ASSERT_TRUE(test::writeRecord(dir.file("b.tst-lumo"), {.serial = "TL-2"}));
    }
    std::string status() { return frame().messagePane()->text().toStdString(); }
    bool statusSays(const std::string& text, std::chrono::milliseconds limit = 20s) {
        return test::waitUntil([&] { return status().find(text) != std::string::npos; }, limit);
    }
    // The library's thread has done what it was given and its answers reached the window.
    bool settled() {
        return test::waitUntil([&] {
            if (!app->library().feeder().waitIdle(0ms)) return false;
            QCoreApplication::processEvents();
            return app->library().feeder().waitIdle(0ms);
        });
    }
    std::vector<std::string> waiting(const std::string& library) {
        return WaitingRecords(dir.file("data/lumo/team-library-queue.txt"), library).list();
    }

    test::EnvGuard data{"XDG_DATA_HOME", dir.file("data").c_str()};
};

// The tests on the scripts/test server, each with a database of its own (skipped, saying why,
// where no server runs).
class TeamServerTest : public TeamLibraryTest {
  protected:
    explicit TeamServerTest(test::TestServer server = test::TestServer::Shared)
        : lib(LibraryEngine::PostgreSQL, server) {}
    void SetUp() override {
        TeamLibraryTest::SetUp();
        if (!lib.ready()) {
            if (std::getenv("LUMO_TEST_PG_URL")) FAIL() << lib.skipReason();
            GTEST_SKIP() << lib.skipReason();
        }
    }
    test::TestLibrary lib;
};

// The tests that stop the server's processes, on the server kept for that.
class TeamStoppedServerTest : public TeamServerTest {
  protected:
    TeamStoppedServerTest() : TeamServerTest(test::TestServer::ForStopping) {}
};

// A server that takes the connection and never answers: the window starts with its record,
// opens another, and says the library is not answering; both records wait on disk.
TEST_F(TeamLibraryTest, AServerThatNeverAnswersHoldsUpNothing) {
    SilentServer server;
    ASSERT_NE(server.port(), 0);
    const std::string url =
        "postgresql://lumo@127.0.0.1:" + std::to_string(server.port()) + "/lumo";
    store.writeString("Settings", "LibraryUrl", url);
    makeApp().library().setNotAnsweringAfter(kNotAnsweringSoon);
    ASSERT_TRUE(startApp({dir.file("a.tst-lumo")}));
    EXPECT_TRUE(app->document().recordsLoaded);
    ASSERT_TRUE(app->OpenDocumentFile(dir.file("b.tst-lumo")));
    EXPECT_EQ(app->document().records[0].serialnumber.substr(0, 4), "TL-2");
    ASSERT_TRUE(statusSays("The team library is not answering (" + url + ")")) << status();
    // Written down before they were sent, so a window closed now loses neither.
    EXPECT_EQ(waiting(url),
              (std::vector<std::string>{dir.file("a.tst-lumo"), dir.file("b.tst-lumo")}));
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
    server.close(); // the connection ends, and the library's thread with it
}

// The scripts/test server with the backend of our library stopped: a record handed to the
// window shows at once, the status bar says the library is not answering, and the record
// reaches the library once the server goes on.
TEST_F(TeamStoppedServerTest, ARecordShowsWhileTheServerIsStopped) {
    store.writeString("Settings", "LibraryUrl", lib.url());
    makeApp().library().setNotAnsweringAfter(kNotAnsweringSoon);
    ASSERT_TRUE(startApp({dir.file("a.tst-lumo")}));
    ASSERT_TRUE(settled());
    ASSERT_EQ(app->library().feeder().lastError(), "");
    const std::vector<int> backends = backendsOf(lib.location());
    ASSERT_FALSE(backends.empty());
    {
        StoppedProcesses stopped(backends);
        ASSERT_TRUE(app->OpenDocumentFile(dir.file("b.tst-lumo")));
        EXPECT_EQ(app->document().records[0].serialnumber.substr(0, 4), "TL-2");
        ASSERT_TRUE(statusSays("The team library is not answering (" + lib.url() + ")"))
            << status();
        // Once: the next tick of the watch does not say it again over another text.
        frame().ShowStatus("Ready");
        QCoreApplication::processEvents();
        EXPECT_FALSE(statusSays("not answering", 1500ms));
    }
    ASSERT_TRUE(settled());
    EXPECT_EQ(app->library().feeder().lastError(), "");
    EXPECT_TRUE(waiting(lib.url()).empty());
    RecordLibrary check(lib.location());
    ASSERT_TRUE(check.open()) << check.error();
    EXPECT_EQ(check.recordCount("Voltran", "TL-2").value_or(-1), 1);
}

// The server away (our database takes no connections) and back: what the window could not
// send waits on disk, is counted in the status bar and once at exit, and goes at the next
// start, as each file is then.
TEST_F(TeamServerTest, RecordsWaitOnDiskWhileTheServerIsAway) {
    const std::string db = lib.location().database;
    const auto away = [&](bool off) {
        ASSERT_TRUE(lib.adminExec("ALTER DATABASE " + db + " ALLOW_CONNECTIONS " +
                                  (off ? "false" : "true")));
        if (off)
            ASSERT_TRUE(lib.adminExec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                      "WHERE datname = '" +
                                      db + "'"));
    };
    away(true);
    store.writeString("Settings", "LibraryUrl", lib.url());
    ASSERT_TRUE(startApp({dir.file("a.tst-lumo")}));
    const auto note = [&] { return frame().libraryPane()->text().toStdString(); };
    EXPECT_TRUE(test::waitUntil([&] {
        return note() == "1 record waits for the team library (server not reachable)";
    })) << note();
    ASSERT_TRUE(app->OpenDocumentFile(dir.file("b.tst-lumo")));
    EXPECT_TRUE(test::waitUntil([&] {
        return note() == "2 records wait for the team library (server not reachable)";
    })) << note();
    frame().OnCommand(cmd::FitPage); // the next command leaves the count in its pane
    EXPECT_EQ(note(), "2 records wait for the team library (server not reachable)");
    EXPECT_EQ(waiting(lib.url()),
              (std::vector<std::string>{dir.file("a.tst-lumo"), dir.file("b.tst-lumo")}));
    // Changed again while it waits: it goes as it is when sent.
    ASSERT_TRUE(test::writeRecord(dir.file("a.tst-lumo"), {.serial = "TL-1", .station = "Moved"}));

    frame().close();
    const auto told = std::count_if(ui.messages.begin(), ui.messages.end(), [](const auto& m) {
        return m.text == "2 records wait for the team library (server not reachable)";
    });
    EXPECT_EQ(told, 1);
    TearDown();

    away(false);
    ASSERT_TRUE(makeApp().InitInstance({}));
    // The count shows from the start, before the records go.
    EXPECT_EQ(note(), "2 records wait for the team library (server not reachable)");
    ASSERT_TRUE(settled());
    EXPECT_EQ(app->library().feeder().lastError(), "");
    EXPECT_TRUE(waiting(lib.url()).empty());
    EXPECT_EQ(status(), "The team library took the records that waited for it");
    EXPECT_TRUE(frame().libraryPane()->isHidden());
    RecordLibrary check(lib.location());
    ASSERT_TRUE(check.open()) << check.error();
    EXPECT_EQ(check.recordCount("Voltran", "TL-2").value_or(-1), 1);
    FindFilter moved;
    moved.serial = "TL-1";
    const auto found = check.find(moved);
    ASSERT_TRUE(found && found->size() == 1u);
    EXPECT_EQ(found->front().station, "Moved");
}

// Two edited saves while the server refuses connections: the list on disk keeps what both
// changed, in order, and the version sent at the next start names both.
TEST_F(TeamServerTest, AnEditSavedWhileTheServerIsAwayKeepsItsChanges) {
    const std::string db = lib.location().database;
    ASSERT_TRUE(lib.adminExec("ALTER DATABASE " + db + " ALLOW_CONNECTIONS false"));
    ASSERT_TRUE(lib.adminExec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                              "datname = '" +
                              db + "'"));
    store.writeString("Settings", "LibraryUrl", lib.url());
    ASSERT_TRUE(startApp({dir.file("a.tst-lumo")}));
    const std::vector<std::string> changes{"station: Main \u2192 Hill",
                                           "station: Hill \u2192 Dale"};
    for (const auto& [station, change] : {std::pair{"Hill", changes[0]}, {"Dale", changes[1]}}) {
        ASSERT_TRUE(
            test::writeRecord(dir.file("a.tst-lumo"), {.serial = "TL-1", .station = station}));
        app->exportAfterSave(app->document().records[0], {change});
        ASSERT_TRUE(settled());
    }
    EXPECT_NE(app->library().feeder().lastError(), "");
    const auto kept =
        WaitingRecords(dir.file("data/lumo/team-library-queue.txt"), lib.url()).records();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].edit.lines, changes);
    frame().close();
    TearDown();

    ASSERT_TRUE(lib.adminExec("ALTER DATABASE " + db + " ALLOW_CONNECTIONS true"));
    ASSERT_TRUE(makeApp().InitInstance({}));
    ASSERT_TRUE(settled());
    EXPECT_EQ(app->library().feeder().lastError(), "");
    EXPECT_TRUE(waiting(lib.url()).empty());
    RecordLibrary check(lib.location());
    ASSERT_TRUE(check.open()) << check.error();
    const auto versions = RecordVersions(check).of(dir.file("a.tst-lumo"));
    ASSERT_TRUE(versions && !versions->empty());
    EXPECT_EQ(versions->back().changes, changes);
}

TEST_F(TeamLibraryTest, TheListsShowAndSearchSerialNumberAndManufacturer) {
    ASSERT_TRUE(
        test::writeRecord(dir.file("b.tst-lumo"), {.manufacturer = "Ampwell", .serial = "TL-2"}));
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(app->OpenDocumentFile(dir.file("a.tst-lumo")));
    ASSERT_TRUE(app->OpenDocumentFile(dir.file("b.tst-lumo")));
    ASSERT_TRUE(settled());
    bool ran = false;
    dialogs.answer<ZedOpenFileDlg>([&](ZedOpenFileDlg& dlg) {
        ran = true;
        dlg.show();
        CSortListCtrl* list = dlg.list();
        ASSERT_EQ(list->columnCountSet(), 8);
        EXPECT_EQ(list->headerItem()->text(6), "Serial No.");
        EXPECT_EQ(list->headerItem()->text(7), "Manufacturer");
        for (const int scope : {0, 1}) {
            dlg.scopeBox()->setCurrentIndex(scope);
            const struct {
                const char* search;
                const char* serial;
                const char* manufacturer;
            } cases[] = {{"ampw", "TL-2", "Ampwell"},
                         {"tl-1", "TL-1", "Voltran"},
                         // One rule in both scopes: blanks and dashes are no part of a CT key.
                         {"tl 1", "TL-1", "Voltran"},
                         {"AMP WELL", "TL-2", "Ampwell"}};
            for (const auto& c : cases) {
                dlg.searchEdit()->setText(c.search);
                ASSERT_TRUE(test::waitUntil([&] { return !dlg.searching(); }));
                ASSERT_EQ(list->GetItemCount(), 1) << c.search << " in scope " << scope;
                EXPECT_EQ(list->GetItemText(0, 6), c.serial);
                EXPECT_EQ(list->GetItemText(0, 7), c.manufacturer);
            }
        }
    });
    frame().OnCommand(cmd::RecallTest);
    EXPECT_TRUE(ran);
}

// A record of this PC whose folder is away (a USB stick unplugged) stays in the library list,
// marked offline.
TEST_F(TeamLibraryTest, ARecordOfAFolderAwayIsListedAsOffline) {
    fs::create_directories(dir.path() / "stick");
    ASSERT_TRUE(test::writeRecord(dir.file("stick/c.tst-lumo"), {.serial = "TL-3"}));
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(app->OpenDocumentFile(dir.file("a.tst-lumo")));
    ASSERT_TRUE(app->OpenDocumentFile(dir.file("stick/c.tst-lumo")));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(app->OpenDocumentFile(dir.file("a.tst-lumo")));
    fs::remove_all(dir.path() / "stick");
    std::vector<std::string> names;
    dialogs.answer<ZedOpenFileDlg>([&](ZedOpenFileDlg& dlg) {
        dlg.show();
        dlg.scopeBox()->setCurrentIndex(1);
        dlg.searchEdit()->setText("tl-");
        ASSERT_TRUE(test::waitUntil([&] { return !dlg.searching(); }));
        for (int row = 0; row < dlg.list()->GetItemCount(); ++row)
            names.push_back(dlg.list()->GetItemText(row, 0));
    });
    frame().OnCommand(cmd::RecallTest);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.tst-lumo", "c.tst-lumo (offline)"}));
}

// CT History asks the library and opens when the history is in; a window that shows another
// CT by then opens no dialog for the CT it no longer shows.
TEST_F(TeamLibraryTest, CtHistoryComesWhenReadAndOnlyForTheCtStillShown) {
    ASSERT_TRUE(test::writeRecord(dir.file("a2.tst-lumo"), {.serial = "TL-1", .year = 0x23}));
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(app->OpenDocumentFile(dir.file("a.tst-lumo")));
    ASSERT_TRUE(app->OpenDocumentFile(dir.file("a2.tst-lumo")));
    ASSERT_TRUE(test::waitUntil([&] {
        frame().updateCommandUI();
        return app->commands().isEnabled(cmd::CtHistory);
    }));
    int shown = 0;
    dialogs.answer<CtHistoryDlg>([&](CtHistoryDlg&) { ++shown; });
    ASSERT_TRUE(app->commands().run(cmd::CtHistory));
    EXPECT_TRUE(test::waitUntil([&] { return shown == 1; }));

    // The library's thread is held while the window moves on to another CT.
    std::promise<void> release;
    app->library().feeder().ask(
        [held = release.get_future().share()](RecordLibrary*, const std::string&) {
            held.wait();
            return true;
        });
    ASSERT_TRUE(app->commands().run(cmd::CtHistory));
    EXPECT_EQ(status(), "Reading the CT history from the record library...");
    ASSERT_TRUE(app->OpenDocumentFile(dir.file("b.tst-lumo")));
    release.set_value();
    ASSERT_TRUE(settled());
    EXPECT_EQ(shown, 1) << "no history of TL-1 over TL-2";
    // The command follows the CT shown: TL-2's own record is in the library.
    EXPECT_TRUE(app->commands().isEnabled(cmd::CtHistory));
}

// Add Folder to Library: a folder tree goes in on the library's thread; the dialog and the
// status bar give the counts as lumo-cli library add prints them, and a second run finds
// every record unchanged.
TEST_F(TeamLibraryTest, AddFolderBringsATreeInWithTheCounts) {
    fs::create_directories(dir.path() / "tree" / "sub");
    ASSERT_TRUE(test::writeRecord(dir.file("tree/x.tst-lumo"), {.serial = "TR-1"}));
    ASSERT_TRUE(test::writeRecord(dir.file("tree/sub/y.TEST"), {.serial = "TR-2"}));
    std::ofstream(dir.file("tree/sub/bad.tst-lumo")) << "no record";
    ASSERT_TRUE(startApp());
    std::string counts;
    dialogs.answer<LibraryAddDlg>([&](LibraryAddDlg& dlg) {
        dlg.show();
        EXPECT_TRUE(test::waitUntil([&] { return dlg.finished(); }));
        counts = dlg.countsLabel()->text().toStdString();
        EXPECT_EQ(dlg.button()->text(), "Close");
        dlg.button()->click();
    });
    for (const char* expected : {"added 2, updated 0, unchanged 0, unreadable 1",
                                 "added 0, updated 0, unchanged 2, unreadable 1"}) {
        ui.folders = {dir.file("tree")};
        frame().OnCommand(cmd::AddFolderToLibrary);
        EXPECT_EQ(counts, expected);
        EXPECT_EQ(status(), std::string("Library: ") + expected + " from " + dir.file("tree"));
    }
    EXPECT_EQ(ui.browses.back().caption, "Add Folder to Library");
}

// Abort stops the add before its next batch: nothing more is written, and it says so.
TEST_F(TeamLibraryTest, AbortStopsAddFolderAndSaysWhatWasNotAdded) {
    fs::create_directories(dir.path() / "tree");
    ASSERT_TRUE(test::writeRecord(dir.file("tree/x.tst-lumo"), {.serial = "TR-1"}));
    ASSERT_TRUE(startApp());
    // The library's thread is held busy, so Abort comes before the add begins.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    struct Release {
        std::promise<void>& p;
        ~Release() {
            try {
                p.set_value();
            } catch (const std::future_error&) {
            }
        }
    } guard{release};
    app->library().feeder().ask([released](RecordLibrary*, const std::string&) {
        released.wait();
        return true;
    });
    AddSummary summary;
    std::string counts;
    dialogs.answer<LibraryAddDlg>([&](LibraryAddDlg& dlg) {
        dlg.show();
        EXPECT_EQ(dlg.button()->text(), "Abort");
        dlg.button()->click();
        EXPECT_TRUE(dlg.isVisible()) << "it stays until the work has stopped";
        release.set_value();
        EXPECT_TRUE(test::waitUntil([&] { return dlg.finished(); }));
        summary = dlg.summary();
        counts = dlg.countsLabel()->text().toStdString();
    });
    ui.folders = {dir.file("tree")};
    frame().OnCommand(cmd::AddFolderToLibrary);
    EXPECT_TRUE(summary.aborted);
    EXPECT_EQ(counts,
              "added 0, updated 0, unchanged 0, unreadable 0\nStopped\n1 file was not added");
}

// A server that refuses the connection: the dialog ends with the counts and the server's
// whole message, none of its lines cut off at the bottom.
TEST_F(TeamLibraryTest, AddFolderToARefusingServerShowsItsWholeMessage) {
    int port = 0;
    {
        SilentServer closed;
        port = closed.port();
    } // nothing listens there now
    ASSERT_NE(port, 0);
    const std::string url = "postgresql://lumo@127.0.0.1:" + std::to_string(port) + "/lumo";
    store.writeString("Settings", "LibraryUrl", url);
    fs::create_directories(dir.path() / "tree");
    ASSERT_TRUE(test::writeRecord(dir.file("tree/x.tst-lumo"), {.serial = "TR-1"}));
    ASSERT_TRUE(startApp());
    std::string counts;
    int shown = 0, needed = 0;
    dialogs.answer<LibraryAddDlg>([&](LibraryAddDlg& dlg) {
        dlg.show();
        EXPECT_TRUE(test::waitUntil([&] { return dlg.finished(); }));
        QCoreApplication::processEvents();
        const QLabel* label = dlg.countsLabel();
        counts = label->text().toStdString();
        shown = label->height();
        needed = label->heightForWidth(label->width());
        dlg.button()->click();
    });
    ui.folders = {dir.file("tree")};
    frame().OnCommand(cmd::AddFolderToLibrary);
    EXPECT_NE(counts.find(url), std::string::npos) << counts;
    EXPECT_GE(std::count(counts.begin(), counts.end(), '\n'), 2) << counts;
    EXPECT_GE(shown, needed) << counts;
}

// A team library that holds no records offers, once, to bring a folder in.
TEST_F(TeamServerTest, AnEmptyTeamLibraryOffersAddFolderOnce) {
    store.writeString("Settings", "LibraryUrl", lib.url());
    ui.answers = {Answer::No};
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(test::waitUntil([&] { return !ui.questions.empty(); }));
    EXPECT_EQ(ui.questions[0].text,
              "The team library " + lib.url() +
                  " holds no records yet. Add a folder of records to it now?");
    TearDown();
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(settled());
    EXPECT_EQ(ui.questions.size(), 1u) << "offered once";
}

// The automatic export of a record handed to the window carries its CT's assessment, and so
// waits for the library's answer about the rating, which the library's thread gives: with the
// server stopped the record shows at once and its export follows the answer, on that record.
class HeldExportStoppedServerTest : public TeamStoppedServerTest {
  protected:
    void SetUp() override {
        TeamStoppedServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        RecordLibrary library(lib.location());
        ASSERT_TRUE(library.open()) << library.error();
        CtRating rating;
        ASSERT_EQ(setRatingField(rating, "class=C800"), "");
        ASSERT_TRUE(RatingStore(library).set("Voltran", "TL-2", rating, "tester"));
        store.writeString("Settings", "LibraryUrl", lib.url());
    }
    // The window showing a.tst-lumo, its library settled, exporting the XML from now on.
    void start() {
        ASSERT_TRUE(startApp({dir.file("a.tst-lumo")}));
        ASSERT_TRUE(settled());
        app->settings.autoExport.set(OutputKind::Xml);
    }
    std::string xmlOf(const std::string& stem) {
        return readWholeFile(dir.file("Xml/" + stem + ".xml")).value_or("");
    }
    bool exported() {
        return test::waitUntil([&] { return app->heldExports().size() == 0; });
    }
    static bool has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

TEST_F(HeldExportStoppedServerTest, ARecordsExportFollowsTheAnswerAlsoWhenAnotherRecordIsShownBy) {
    start();
    {
        StoppedProcesses stopped(backendsOf(lib.location()));
        ASSERT_TRUE(app->OpenDocumentFile(dir.file("b.tst-lumo")));
        ASSERT_TRUE(app->OpenDocumentFile(dir.file("a.tst-lumo")));
        EXPECT_EQ(app->document().records[0].serialnumber.substr(0, 4), "TL-1");
        EXPECT_EQ(app->heldExports().size(), 2u);
        EXPECT_FALSE(fs::exists(dir.file("Xml/b.xml")));
    }
    ASSERT_TRUE(exported());
    const std::string b = xmlOf("b"), a = xmlOf("a");
    EXPECT_TRUE(has(b, "TL-2") && has(b, "<assessment") && has(b, "C800")) << b;
    EXPECT_TRUE(has(a, "TL-1") && !has(a, "<assessment")) << a;
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
}

// The server stays stopped: at the statement deadline the library says it cannot give the
// rating, and the export goes without an assessment.
TEST_F(HeldExportStoppedServerTest, AtTheDeadlineTheExportGoesWithoutAnAssessment) {
    store.writeInt("Settings", "LibraryTimeout", 2);
    start();
    StoppedProcesses stopped(backendsOf(lib.location()));
    ASSERT_TRUE(app->OpenDocumentFile(dir.file("b.tst-lumo")));
    EXPECT_EQ(app->heldExports().size(), 1u);
    ASSERT_TRUE(exported());
    EXPECT_TRUE(app->document().ratingFailed());
    const std::string b = xmlOf("b");
    EXPECT_TRUE(has(b, "TL-2") && !has(b, "<assessment")) << b;
}

// The window closed before the answer: the export is made then, without the assessment.
TEST_F(HeldExportStoppedServerTest, ClosingTheWindowMakesTheExportsStillWaiting) {
    start();
    StoppedProcesses stopped(backendsOf(lib.location()));
    ASSERT_TRUE(app->OpenDocumentFile(dir.file("b.tst-lumo")));
    EXPECT_FALSE(fs::exists(dir.file("Xml/b.xml")));
    frame().close();
    EXPECT_EQ(app->heldExports().size(), 0u);
    const std::string b = xmlOf("b");
    EXPECT_TRUE(has(b, "TL-2") && !has(b, "<assessment")) << b;
}

// Export while the answer is still to come: the status bar says the export waits for it, and
// the export follows the answer, with the assessment, and says what it wrote.
TEST_F(HeldExportStoppedServerTest, TheExportCommandWaitsForTheAnswerToo) {
    start();
    {
        StoppedProcesses stopped(backendsOf(lib.location()));
        ASSERT_TRUE(app->OpenDocumentFile(dir.file("b.tst-lumo")));
        frame().OnCommand(cmd::Export);
        EXPECT_EQ(status(), "The export waits for the CT rating from the record library...");
        EXPECT_EQ(app->heldExports().size(), 2u);
    }
    ASSERT_TRUE(exported());
    EXPECT_EQ(status(), "Exported XML to " + dir.file("Xml"));
    const std::string b = xmlOf("b");
    EXPECT_TRUE(has(b, "TL-2") && has(b, "C800")) << b;
}

// Job Report and Export Selected read the chosen records' CT ratings from the library's
// thread before they start: with the server stopped the window's events go on while they wait
// (a timer on its thread keeps firing, and Abort is heard), and at the library's deadline the
// batch is made without verdicts and says why.
class BatchRatingsStoppedServerTest : public HeldExportStoppedServerTest {
  protected:
    void SetUp() override {
        HeldExportStoppedServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        store.writeInt("Settings", "LibraryTimeout", 2);
        start();
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<QProgressDialog*>(w);
                    progress && progress->isVisible() &&
                    progress->labelText().startsWith("Reading the CTs' ratings")) {
                    if (++ticksWhileAsking == 3 && abortWhileAsking) progress->cancel();
                }
        });
        ticker_.start(20);
    }
    void chooseB() {
        dialogs.answer<ZedOpenFileDlg>([](ZedOpenFileDlg& dlg) {
            dlg.show();
            for (int i = 0; i < dlg.list()->GetItemCount(); ++i)
                if (dlg.list()->topLevelItem(i)->text(0).startsWith("b."))
                    dlg.list()->topLevelItem(i)->setSelected(true);
            dlg.OnOK();
            return dlg.QDialog::result() == QDialog::Accepted;
        });
    }
    JobReportSummary jobReport() {
        chooseB();
        JobReportContext context{
            store,
            dialogs,
            {},
            [] { return std::optional<std::string>(""); },
            [this](const std::string&) { return std::optional<std::string>(dir.file("job.pdf")); },
            LUMO_BIN_DIR,
            [this](const std::vector<std::string>& files, const RecordSettings& settings,
                   const std::function<bool()>& aborted, std::string& error) {
                return waitForRatings(app->library(), files, settings, aborted, error);
            }};
        return RunJobReport(context, app->appInfo, &frame());
    }
    // The summary table's verdict column of the job report written.
    std::string jobTable() {
        std::string table;
        if (std::FILE* p = ::popen(
                ("pdftotext -f 2 -l 2 '" + dir.file("job.pdf") + "' - 2>/dev/null").c_str(), "r")) {
            char buf[4096];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
                table.append(buf, n);
            ::pclose(p);
        }
        return table;
    }
    std::string lastMessage() { return ui.messages.empty() ? "" : ui.messages.back().text; }

    int ticksWhileAsking = 0;
    bool abortWhileAsking = false;

  private:
    QTimer ticker_;
};

TEST_F(BatchRatingsStoppedServerTest, JobReportWaitsForTheRatingsWithTheWindowTurning) {
    {
        StoppedProcesses stopped(backendsOf(lib.location()));
        const JobReportSummary s = jobReport();
        EXPECT_GT(ticksWhileAsking, 3);
        EXPECT_TRUE(s.written);
        EXPECT_EQ(s.included, 1u);
        EXPECT_NE(lastMessage().find("\nNo verdicts: "), std::string::npos) << lastMessage();
        EXPECT_NE(lastMessage().find("is not answering"), std::string::npos) << lastMessage();
        EXPECT_NE(jobTable().find("no rating"), std::string::npos) << jobTable();
    }
    // The server answering, the record's verdict is read against its CT's rating.
    ASSERT_TRUE(settled());
    ui.messages.clear();
    const JobReportSummary s = jobReport();
    EXPECT_TRUE(s.written);
    EXPECT_EQ(lastMessage(),
              "The job report of 1 record was written to " + dir.file("job.pdf") + ".");
    const std::string table = jobTable();
    EXPECT_NE(table.find("TL-2"), std::string::npos) << table;
    EXPECT_EQ(table.find("no rating"), std::string::npos) << table;
}

TEST_F(BatchRatingsStoppedServerTest, AbortWhileTheRatingsAreAskedForStopsTheBatch) {
    StoppedProcesses stopped(backendsOf(lib.location()));
    abortWhileAsking = true;
    const JobReportSummary s = jobReport();
    EXPECT_GE(ticksWhileAsking, 3);
    EXPECT_TRUE(s.aborted);
    EXPECT_FALSE(s.written);
    EXPECT_FALSE(fs::exists(dir.file("job.pdf")));
    EXPECT_EQ(lastMessage(), "Aborted; no job report was written.");

    ticksWhileAsking = 0;
    chooseB();
    frame().OnCommand(cmd::ExportSelected);
    EXPECT_GE(ticksWhileAsking, 3);
    EXPECT_FALSE(fs::exists(dir.file("Xml/b.xml")));
    EXPECT_EQ(lastMessage(),
              "0 of 1 records exported.\nAborted: the records not reached were not exported.");
}

// One record, which the batch exports on the window's thread: the ratings come from the
// library's thread all the same.
TEST_F(BatchRatingsStoppedServerTest,
       ExportSelectedOfOneRecordWaitsForItsRatingWithTheWindowTurning) {
    {
        StoppedProcesses stopped(backendsOf(lib.location()));
        chooseB();
        frame().OnCommand(cmd::ExportSelected);
        EXPECT_GT(ticksWhileAsking, 3);
        const std::string b = xmlOf("b");
        EXPECT_TRUE(has(b, "TL-2") && !has(b, "<assessment")) << b;
        EXPECT_TRUE(lastMessage().starts_with("1 of 1 records exported into the Xml folder beside "
                                              "each record.\nExported without their assessment: "))
            << lastMessage();
        EXPECT_NE(lastMessage().find("is not answering"), std::string::npos) << lastMessage();
    }
    ASSERT_TRUE(settled());
    fs::remove(dir.file("Xml/b.xml"));
    ui.messages.clear();
    chooseB();
    frame().OnCommand(cmd::ExportSelected);
    const std::string b = xmlOf("b");
    EXPECT_TRUE(has(b, "<assessment") && has(b, "C800")) << b;
    EXPECT_EQ(lastMessage(), "1 of 1 records exported into the Xml folder beside each record.");
}

} // namespace
} // namespace lumo
