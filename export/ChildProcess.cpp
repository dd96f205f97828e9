/*
 * Spawns children with posix_spawn and moves their pipe data without blocking, so that one thread
 * can serve several at once. start() sets up the pipes and the process; from then on
 * ChildWaitLoop::round() stops or kills, reaps, then polls and calls feed() or drain() for the
 * pipes that are ready. The methods share two conventions: pid_ is above zero until the child has
 * been reaped, and in_ and out_ are -1 once closed. Lines reach onLine on whichever thread runs
 * the rounds or destroys the child.
 */
#include "export/ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace lumo {
namespace {

using Clock = std::chrono::steady_clock;
// Longest sleep of one round in waitAll(), so the abort, the deadline and idle get their turn even
// when no pipe has anything to do.
constexpr int kStepMs = 20;

// Resetting to -1 makes a second call harmless: the number may by then belong to another open
// file.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

std::string signalName(int signal) {
    if (const char* abbrev = ::sigabbrev_np(signal)) return std::string("SIG") + abbrev;
    return "signal " + std::to_string(signal);
}

std::string ChildExit::describe() const {
    switch (kind) {
    case Kind::NotStarted:
        return "not started";
    case Kind::Exited:
        return "status " + std::to_string(code);
    case Kind::Signalled:
        return "signal " + signalName(signal);
    case Kind::Lost:
        break;
    }
    return "end unknown";
}

// SIGKILL cannot be caught, so the blocking reap ends. closeOutput() may still hand an unfinished
// last line to onLine, so whatever onLine refers to must outlive this object.
ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill();
        reap(true);
    }
    closeInput();
    closeOutput();
}

// Must not be called while a child runs: pid_, in_ and out_ are simply overwritten.
bool ChildProcess::start(const Setup& setup) {
    exit_ = {};
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    auto fail = [&] {
        for (int* fd : {&in[0], &in[1], &out[0], &out[1]})
            closeFd(*fd);
        return false;
    };
    const bool withInput = setup.input || setup.keepInputOpen;
    // Without O_CLOEXEC, another child could inherit our write end and this one would never see
    // its input end. The duplicates made by dup2 below do not carry the flag.
    if (withInput && ::pipe2(in, O_CLOEXEC) != 0) return fail();
    if (setup.captureOutput && ::pipe2(out, O_CLOEXEC) != 0) return fail();

    std::vector<char*> argv{const_cast<char*>(setup.program.c_str())};
    for (const std::string& a : setup.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (withInput)
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (setup.captureOutput) {
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Ignored signals and the blocked mask survive exec, so both are reset explicitly.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const bool spawned =
        posix_spawn(&pid, setup.program.c_str(), &actions, &attr, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends must be closed here too: while we held out[1], reading would never reach
    // the end of the output.
    closeFd(in[0]);
    closeFd(out[1]);
    if (!spawned) return fail();

    pid_ = pid;
    in_ = in[1];
    out_ = out[0];
    input_ = setup.input.value_or(std::string());
    written_ = 0;
    inputEnding_ = !setup.keepInputOpen;
    partial_.clear();
    // A child that stops reading must not block the wait, nor one that ended leave it waiting
    // for an output a program it started still holds open.
    if (in_ >= 0) ::fcntl(in_, F_SETFL, O_NONBLOCK);
    if (out_ >= 0) ::fcntl(out_, F_SETFL, O_NONBLOCK);
    // round() polls an input only when it has bytes to write, so an empty one would never be
    // closed there.
    if (in_ >= 0 && input_.empty() && inputEnding_) closeInput();
    return true;
}

// The one place a child's end is read.
void ChildProcess::reap(bool block) {
    if (pid_ <= 0) return;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(static_cast<pid_t>(pid_), &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return;
    // Cleared as soon as the child is reaped: the system may reuse the number, and a later kill()
    // would hit a stranger.
    pid_ = -1;
    if (done < 0) {
        exit_.kind = ChildExit::Kind::Lost;
    } else if (WIFEXITED(status)) {
        exit_.kind = ChildExit::Kind::Exited;
        exit_.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        exit_.kind = ChildExit::Kind::Signalled;
        exit_.signal = WTERMSIG(status);
    } else {
        exit_.kind = ChildExit::Kind::Lost;
    }
}

void ChildProcess::closeInput() {
    closeFd(in_);
}

void ChildProcess::closeOutput() {
    if (out_ < 0) return;
    closeFd(out_);
    // Text that ended in a line break leaves partial_ empty, so no extra blank line is reported.
    if (!partial_.empty() && onLine) onLine(partial_);
    partial_.clear();
}

void ChildProcess::feed() {
    // A child that ended before it read all of its input must not end us with SIGPIPE: the
    // signal is held back while we write, and taken away when the write raised it.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    while (in_ >= 0 && written_ < input_.size()) {
        const ssize_t n = ::write(in_, input_.data() + written_, input_.size() - written_);
        // The blocked SIGPIPE is pending now; it is consumed without waiting, or restoring the
        // mask would deliver it.
        if (n < 0 && errno == EPIPE) {
            const timespec now{};
            ::sigtimedwait(&pipeSignal, nullptr, &now);
        }
        if (n < 0 && errno == EINTR) continue;
        // The pipe is full: if it takes 65536 of 100000 bytes, written_ stays at 65536 and the
        // next feed() continues from there.
        if (n < 0 && errno == EAGAIN) break;
        // A child that closed its input (it ended, or stopped reading) gets no more.
        if (n <= 0) closeInput();
        if (n > 0) written_ += static_cast<std::size_t>(n);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (written_ == input_.size()) {
        // What was sent is out: the buffer starts again, and an input ended is closed.
        input_.clear();
        written_ = 0;
        if (inputEnding_) closeInput();
    }
}

bool ChildProcess::send(const std::string& bytes) {
    if (!acceptsInput()) return false;
    input_ += bytes;
    feed();
    // True means the bytes were accepted, not that the child read them; some may still wait in
    // input_. A write that failed has closed in_ and left input_ non-empty.
    return in_ >= 0 || input_.empty();
}

void ChildProcess::endInput() {
    inputEnding_ = true;
    if (written_ == input_.size()) closeInput();
}

void ChildProcess::drain() {
    char buf[4096];
    while (out_ >= 0) {
        const ssize_t n = ::read(out_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) {
            closeOutput();
            return;
        }
        partial_.append(buf, static_cast<std::size_t>(n));
        // A read can end in mid-line, and the rest waits in partial_: "ab\ncd" followed by "e\n"
        // gives "ab" and "cde".
        for (auto nl = partial_.find('\n'); nl != std::string::npos; nl = partial_.find('\n')) {
            std::string line = partial_.substr(0, nl);
            partial_.erase(0, nl + 1);
            if (onLine) onLine(line);
        }
    }
}

void ChildProcess::stop() {
    // round() calls this every time after an abort; the flag keeps it to one SIGTERM. Unwritten
    // input is dropped, but output is still read.
    if (pid_ <= 0 || exit_.stopped) return;
    exit_.stopped = true;
    ::kill(static_cast<pid_t>(pid_), SIGTERM);
    closeInput();
}

void ChildProcess::kill() {
    if (pid_ > 0) ::kill(static_cast<pid_t>(pid_), SIGKILL);
}

const ChildExit& ChildProcess::wait(const ChildWait& how) {
    waitAll({this}, how);
    return exit_;
}

void ChildProcess::waitAll(const std::vector<ChildProcess*>& children, const ChildWait& how) {
    ChildWaitLoop loop(how);
    while (loop.round(children, std::chrono::milliseconds(kStepMs)))
        if (how.idle) how.idle();
}

ChildWaitLoop::ChildWaitLoop(ChildWait how) : how_(std::move(how)), started_(Clock::now()) {}

bool ChildWaitLoop::round(const std::vector<ChildProcess*>& children,
                          std::chrono::milliseconds step) {
    // Once true, the abort is final for this loop and the callback is not asked again.
    if (!stoppedAt_ && how_.aborted && how_.aborted()) stoppedAt_ = Clock::now();
    if (stoppedAt_)
        for (ChildProcess* c : children)
            c->stop();
    const ChildWait& how = how_;
    const auto now = Clock::now();
    const bool pastDeadline = how.deadline.count() > 0 && now - started_ > how.deadline;
    const bool pastGrace = stoppedAt_ && now - *stoppedAt_ > how.stopGrace;
    std::vector<pollfd> fds;
    std::vector<ChildProcess*> owners;
    bool anyRunning = false;
    for (ChildProcess* c : children) {
        if (c->pid_ > 0 && (pastDeadline || pastGrace)) {
            if (pastDeadline) c->exit_.timedOut = true;
            c->kill();
        }
        // Does not block: a child just killed may be reaped only in a later round.
        c->reap(false);
        if (c->pid_ <= 0) {
            // Ended: what it wrote before it ended is still in the pipe. Nothing more
            // will come, unless a program it started holds the pipe: that is not waited for.
            c->closeInput();
            c->drain();
            c->closeOutput();
            continue;
        }
        anyRunning = true;
        // An input with nothing waiting to go is always ready: only one with bytes to
        // write is waited on.
        if (c->in_ >= 0 && c->written_ < c->input_.size()) {
            fds.push_back({c->in_, POLLOUT, 0});
            // Runs parallel to fds; a child with both pipes waiting appears twice.
            owners.push_back(c);
        }
        if (c->out_ >= 0) {
            fds.push_back({c->out_, POLLIN, 0});
            owners.push_back(c);
        }
    }
    if (!anyRunning) return false;
    // Running children with no pipe to watch: sleep, then look again for their end.
    if (fds.empty()) {
        if (step.count() > 0) std::this_thread::sleep_for(step);
    } else if (::poll(fds.data(), fds.size(), static_cast<int>(step.count())) > 0) {
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // Hang-ups and errors count as well: feed() or drain() then meets the closed pipe and
            // closes our end.
            if (!fds[i].revents) continue;
            if (fds[i].fd == owners[i]->in_)
                owners[i]->feed();
            else if (fds[i].fd == owners[i]->out_)
                owners[i]->drain();
        }
    }
    return true;
}

} // namespace lumo
