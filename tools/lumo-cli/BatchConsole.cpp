/*
 * Turns stop signals into a flag that running work can poll, and keeps one progress line up to
 * date on a terminal. The flag is shared by the whole process, so a new InterruptGuard clears it
 * for everyone.
 */
#include "tools/lumo-cli/BatchConsole.h"

#include <iostream>
#include <unistd.h>

namespace lumo::cli {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;

// Only sets a sig_atomic_t flag, since little else is allowed inside a signal handler.
extern "C" void onInterrupt(int) {
    g_interrupted = 1;
}

} // namespace

InterruptGuard::InterruptGuard() {
    // Cleared before the handlers go in; afterwards it could wipe out a signal that had just
    // arrived.
    g_interrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        sigaction(kStopSignals[i], &sa, &previous_[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipe_);
}

InterruptGuard::~InterruptGuard() {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        sigaction(kStopSignals[i], &previous_[i], nullptr);
    sigaction(SIGPIPE, &previousPipe_, nullptr);
}

bool InterruptGuard::interrupted() {
    return g_interrupted != 0;
}

Progress::Progress(Io& io, std::size_t total)
    : io_(io), total_(total), on_(&io.err == &std::cerr && ::isatty(STDERR_FILENO)) {}

void Progress::show(std::size_t done, const std::string& file) {
    if (!on_) return;
    std::string line = "[" + std::to_string(done) + "/" + std::to_string(total_) + "] " + file;
    if (line.size() > 78) line = line.substr(0, 3) + "..." + line.substr(line.size() - 72);
    // Spaces cover the rest of a longer previous line: after 70 characters, a line of 50 gets 20.
    io_.err << "\r" << line << std::string(width_ > line.size() ? width_ - line.size() : 0, ' ')
            << std::flush;
    width_ = line.size();
}

void Progress::clear() {
    if (on_ && width_) io_.err << "\r" << std::string(width_, ' ') << "\r" << std::flush;
    width_ = 0;
}

} // namespace lumo::cli
