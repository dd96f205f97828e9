#pragma once
// What a long command shows and heeds on a terminal: a progress line rewritten in place, and
// Ctrl+C, a kill (SIGTERM) and a closed terminal or SSH session (SIGHUP) turned into a request
// to stop after the work under way, so the command ends cleanly and says what it did.

#include "tools/lumo-cli/Cli.h"

#include <csignal>
#include <cstddef>
#include <iterator>
#include <string>

namespace lumo::cli {

// While the guard lives, SIGINT, SIGTERM and SIGHUP set interrupted() instead of ending the
// program, and a reader of our output that went away (a pipe to a closed session) costs the
// output, not the work (SIGPIPE is ignored). The previous handling comes back afterwards. No
// SA_RESTART: a wait for Enter returns at once.
class InterruptGuard {
  public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
    static bool interrupted();

  private:
    static constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[std::size(kStopSignals)] = {};
    struct sigaction previousPipe_ {};
};

// A progress line on a terminal only: "[done/total] file", rewritten in place.
class Progress {
  public:
    Progress(Io& io, std::size_t total);
    void show(std::size_t done, const std::string& file);
    void clear();

  private:
    Io& io_;
    std::size_t total_, width_ = 0;
    bool on_;
};

} // namespace lumo::cli
