#pragma once
// What a long command over many records shows and heeds on a terminal: a progress line
// rewritten in place, and Ctrl+C turned into a request to stop after the work under way.

#include "tools/lumo-cli/Cli.h"

#include <csignal>
#include <cstddef>
#include <string>

namespace lumo::cli {

// Ctrl+C while the guard lives sets interrupted() instead of ending the program; the
// previous handling comes back afterwards.
class InterruptGuard {
  public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
    static bool interrupted();

  private:
    struct sigaction old_ {};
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
