#pragma once
// A fresh, empty record library for each test, on either engine: a SQLite file in a
// temporary folder, or a database of its own on the PostgreSQL server that scripts/test
// starts (LUMO_TEST_PG_URL, a URL of a user allowed to create databases). Without that
// server the PostgreSQL cases are skipped with the reason, never passed.

#include "library/LibraryLocation.h"
#include "tests/support/TestSupport.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace lumo::test {

inline const char* engineName(LibraryEngine e) {
    return e == LibraryEngine::SQLite ? "SQLite" : "PostgreSQL";
}

// Which test server a PostgreSQL library lives on. A test that stops one of the server's
// processes (SIGSTOP) takes the server kept for that (LUMO_TEST_PG_STOP_URL, where
// scripts/test starts one): PostgreSQL's DROP DATABASE waits for every process of its server,
// so a stopped backend on the shared server would hold up every other test's end.
enum class TestServer { Shared, ForStopping };

class TestLibrary {
  public:
    explicit TestLibrary(LibraryEngine engine, TestServer server = TestServer::Shared)
        : engine_(engine) {
        if (engine == LibraryEngine::SQLite) {
            location_.sqlitePath = dir_.file("library.sqlite");
            ready_ = true;
            return;
        }
        const char* url = std::getenv("LUMO_TEST_PG_URL");
        const char* stopUrl = std::getenv("LUMO_TEST_PG_STOP_URL");
        if (server == TestServer::ForStopping && stopUrl && *stopUrl) {
            url = stopUrl;
            variable_ = "LUMO_TEST_PG_STOP_URL";
            onStoppingServer_ = true;
        }
        if (!url || !*url) {
            skipReason_ = "LUMO_TEST_PG_URL is not set: no PostgreSQL server for this run "
                          "(scripts/test starts one)";
            return;
        }
        const auto parsed = parseLibraryUrl(url);
        if (!parsed.location) {
            skipReason_ = parsed.error;
            return;
        }
        location_ = *parsed.location;
        std::random_device rd;
        const std::string name = "lumo_test_" + std::to_string(rd()) + std::to_string(rd());
        if (!admin("CREATE DATABASE " + name)) return;
        admin_ = location_.database;
        location_.database = name;
        ready_ = true;
    }
    ~TestLibrary() {
        // The server kept for stopping is thrown away with the run, its databases with it.
        // Its tests do not drop theirs: a DROP DATABASE waits for every process of the
        // server, so one test's stopped backend would hold up the others' ends, and they
        // would have to run one at a time.
        if (engine_ == LibraryEngine::PostgreSQL && ready_ && !onStoppingServer_) {
            const std::string name = location_.database;
            location_.database = admin_;
            admin("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        }
    }
    TestLibrary(const TestLibrary&) = delete;
    TestLibrary& operator=(const TestLibrary&) = delete;

    bool ready() const { return ready_; }
    const std::string& skipReason() const { return skipReason_; }
    const LibraryLocation& location() const { return location_; }
    const TempDir& dir() const { return dir_; }
    // The text lumo-cli --library takes for this library.
    std::string url() const {
        return engine_ == LibraryEngine::SQLite ? std::string() : location_.name();
    }

    // One statement on the server's own database, outside any library (PostgreSQL only).
    bool adminExec(const std::string& sql) {
        const std::string name = location_.database;
        location_.database = admin_;
        const bool ok = admin(sql);
        location_.database = name;
        return ok;
    }

  private:
    bool admin(const std::string& sql) {
        static std::atomic<int> counter{0};
        const QString name = QStringLiteral("lumo-test-admin-%1").arg(++counter);
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
            db.setHostName(QString::fromStdString(location_.host));
            db.setPort(location_.port);
            db.setUserName(QString::fromStdString(location_.user));
            db.setDatabaseName(QString::fromStdString(location_.database));
            if (!db.open()) {
                skipReason_ = std::string("the PostgreSQL server of ") + variable_ +
                              " cannot be reached: " + db.lastError().text().toStdString();
            } else {
                QSqlQuery q(db);
                ok = q.exec(QString::fromStdString(sql));
                if (!ok) skipReason_ = sql + ": " + q.lastError().text().toStdString();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }

    LibraryEngine engine_;
    TempDir dir_;
    LibraryLocation location_;
    std::string admin_;
    const char* variable_ = "LUMO_TEST_PG_URL";
    bool onStoppingServer_ = false;
    bool ready_ = false;
    std::string skipReason_;
};

// A connection of its own to a test library's server database (PostgreSQL), kept open so a
// test can hold a lock or a transaction across statements, as another PC would.
class ServerSession {
  public:
    explicit ServerSession(const LibraryLocation& where) {
        static std::atomic<int> counter{0};
        name_ = QStringLiteral("lumo-test-session-%1").arg(++counter);
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name_);
        db.setHostName(QString::fromStdString(where.host));
        db.setPort(where.port);
        db.setUserName(QString::fromStdString(where.user));
        db.setDatabaseName(QString::fromStdString(where.database));
        open_ = db.open();
    }
    ~ServerSession() {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    bool exec(const std::string& sql) {
        return open_ &&
               QSqlQuery(QSqlDatabase::database(name_, false)).exec(QString::fromStdString(sql));
    }
    // The first column of the first row, or -1.
    long long number(const std::string& sql) {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!open_ || !q.exec(QString::fromStdString(sql)) || !q.next()) return -1;
        return q.value(0).toLongLong();
    }
    // The process id of a backend of this database that waits for a lock, once there is one
    // (-1 after about 20 s without).
    long long lockWaiter() {
        for (int i = 0; i < 2000; ++i) {
            const long long pid =
                number("SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND "
                       "wait_event_type = 'Lock' ORDER BY backend_start LIMIT 1");
            if (pid > 0) return pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

  private:
    QString name_;
    bool open_ = false;
};

} // namespace lumo::test
