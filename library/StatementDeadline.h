#pragma once
// A deadline for the statements on a server connection. libpq waits for an answer without
// limit, so a server whose backend stopped (or a network that went away) would hold the
// caller for ever: past the deadline the connection's socket is shut down from a watching
// thread, the blocked call returns with an error, and expired() tells that error apart. The
// connection is then dead; the next use opens a new one.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class QSqlDatabase;

namespace lumo {

class StatementDeadline {
  public:
    explicit StatementDeadline(std::chrono::milliseconds limit) : limit_(limit) {}
    ~StatementDeadline();
    StatementDeadline(const StatementDeadline&) = delete;
    StatementDeadline& operator=(const StatementDeadline&) = delete;

    // Watches the server connection of db (a new connection clears an expiry); also keeps
    // the server's notices (a warning of a ROLLBACK after a failed COMMIT) off the terminal.
    void watch(const QSqlDatabase& db);
    std::chrono::milliseconds limit() const { return limit_; }
    // Whether a statement outlasted the limit, since the connection was watched.
    bool expired() const;

    // The statements between start and stop must end within the limit; a nested start
    // gives the limit afresh. Used through Scope.
    void start();
    void stop();

    class Scope {
      public:
        explicit Scope(StatementDeadline* d) : d_(d) {
            if (d_) d_->start();
        }
        ~Scope() {
            if (d_) d_->stop();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        StatementDeadline* d_;
    };

  private:
    void run();

    const std::chrono::milliseconds limit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    int socket_ = -1;
    int depth_ = 0;
    std::chrono::steady_clock::time_point until_{};
    bool expired_ = false;
    bool quit_ = false;
};

} // namespace lumo
