#include "library/StatementDeadline.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <sys/socket.h>

#include <cstring>

namespace lumo {
namespace {

// The libpq connection under a Qt SQL PostgreSQL connection; nullptr for another driver.
PGconn* serverConnection(const QSqlDatabase& db) {
    if (!db.driver()) return nullptr;
    const QVariant handle = db.driver()->handle();
    // Qt names the type by libpq's struct ("pg_conn*") or by its typedef.
    const char* type = handle.isValid() ? handle.typeName() : nullptr;
    if (!type || (std::strcmp(type, "pg_conn*") != 0 && std::strcmp(type, "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

void dropNotice(void*, const char*) {}

} // namespace

StatementDeadline::~StatementDeadline() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void StatementDeadline::watch(const QSqlDatabase& db) {
    PGconn* conn = serverConnection(db);
    if (conn) PQsetNoticeProcessor(conn, dropNotice, nullptr);
    std::lock_guard lock(mutex_);
    socket_ = conn ? PQsocket(conn) : -1;
    expired_ = false;
}

bool StatementDeadline::expired() const {
    std::lock_guard lock(mutex_);
    return expired_;
}

void StatementDeadline::start() {
    {
        std::lock_guard lock(mutex_);
        ++depth_;
        until_ = std::chrono::steady_clock::now() + limit_;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

void StatementDeadline::stop() {
    std::lock_guard lock(mutex_);
    if (depth_ > 0) --depth_;
}

void StatementDeadline::run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (depth_ == 0 || expired_) {
            wake_.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < until_) {
            wake_.wait_until(lock, until_);
            continue;
        }
        // Shutting the socket down (never closing it: libpq still owns the descriptor) ends
        // libpq's wait for the answer at once.
        expired_ = true;
        if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
    }
}

} // namespace lumo
