// The team library in the window: a server that does not answer never holds up the window
// (the library works on its own thread and the status bar says it is not answering), and
// records a server that is away did not take wait on disk until it is back.

#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/COdoDoc.h"
#include "library/RecordLibrary.h"
#include "library/WaitingRecords.h"
#include "tests/app/AppTestSupport.h"
#include "tests/library/LibraryFixtures.h"
#include "tests/library/TestLibraries.h"
#include "tests/support/AppFixture.h"
#include "tests/support/EnvGuard.h"

#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// A server that takes the connection and never answers: the window starts with its record,
// opens another, and says the library is not answering; both records wait on disk.
TEST_F(TeamLibraryTest, AServerThatNeverAnswersHoldsUpNothing) {
    SilentServer server;
    ASSERT_NE(server.port(), 0);
    const std::string url =
        "postgresql://lumo@127.0.0.1:" + std::to_string(server.port()) + "/lumo";
    store.writeString("Settings", "LibraryUrl", url);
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
TEST_F(TeamLibraryTest, ARecordShowsWhileTheServerIsStopped) {
    test::TestLibrary lib(LibraryEngine::PostgreSQL);
    if (!lib.ready()) {
        if (std::getenv("LUMO_TEST_PG_URL")) FAIL() << lib.skipReason();
        GTEST_SKIP() << lib.skipReason();
    }
    store.writeString("Settings", "LibraryUrl", lib.url());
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
TEST_F(TeamLibraryTest, RecordsWaitOnDiskWhileTheServerIsAway) {
    test::TestLibrary lib(LibraryEngine::PostgreSQL);
    if (!lib.ready()) {
        if (std::getenv("LUMO_TEST_PG_URL")) FAIL() << lib.skipReason();
        GTEST_SKIP() << lib.skipReason();
    }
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
    EXPECT_TRUE(statusSays("1 record waits for the team library (server not reachable)"))
        << status();
    ASSERT_TRUE(app->OpenDocumentFile(dir.file("b.tst-lumo")));
    EXPECT_TRUE(statusSays("2 records wait for the team library (server not reachable)"))
        << status();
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
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(settled());
    EXPECT_EQ(app->library().feeder().lastError(), "");
    EXPECT_TRUE(waiting(lib.url()).empty());
    EXPECT_EQ(status(), "The team library took the records that waited for it");
    RecordLibrary check(lib.location());
    ASSERT_TRUE(check.open()) << check.error();
    EXPECT_EQ(check.recordCount("Voltran", "TL-2").value_or(-1), 1);
    FindFilter moved;
    moved.serial = "TL-1";
    const auto found = check.find(moved);
    ASSERT_TRUE(found && found->size() == 1u);
    EXPECT_EQ(found->front().station, "Moved");
}

} // namespace
} // namespace lumo
