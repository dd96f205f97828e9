#pragma once
// A helper program run as a child (the report generator): started with its arguments as bytes
// (no shell, so a file name that is not UTF-8 reaches it unchanged), its standard input fed
// from a text, or kept open and fed as the caller goes, or closed, its standard output and
// error read back as lines, and waited for with a deadline and an abort. The child starts with the
// default handling of SIGPIPE, SIGINT and SIGTERM and no blocked signals, whatever this program
// chose for itself, so Ctrl+C and a stop reach it too.
//
// This is the one file that knows how processes start, talk and end on this system: a port
// to another one rewrites ChildProcess.cpp and nothing else.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// How a child ended.
struct ChildExit {
    enum class Kind {
        NotStarted, // it could not be started
        Exited,     // it ended with an exit status
        Signalled,  // a signal ended it
        Lost,       // its end could not be read (someone else waited for it)
    };
    Kind kind = Kind::NotStarted;
    int code = -1;         // the exit status, when it exited
    int signal = 0;        // the signal that ended it
    bool stopped = false;  // it was asked to stop (an abort) before it ended
    bool timedOut = false; // it ran past its deadline and was killed

    bool exited(int status) const { return kind == Kind::Exited && code == status; }
    // "status 3", "signal SIGKILL", "not started", "end unknown"
    std::string describe() const;
};

// The signal's short name ("SIGTERM"), or "signal N" for one this system does not name.
std::string signalName(int signal);

// How long a wait goes on and what it does meanwhile.
struct ChildWait {
    // Polled while the children run; true asks each to stop once (SIGTERM, its input closed).
    std::function<bool()> aborted;
    // From the start of the wait; zero waits as long as they run. A child past it is killed.
    std::chrono::milliseconds deadline{0};
    // A child asked to stop that has not ended after this long is killed.
    std::chrono::milliseconds stopGrace{std::chrono::seconds(30)};
    // Called between polls, on the waiting thread (the window's message pump).
    std::function<void()> idle;
};

class ChildProcess {
  public:
    struct Setup {
        std::string program; // the file started (a path, not searched for)
        std::vector<std::string> args;
        // Written to its standard input, which is then closed; none: it reads nothing.
        std::optional<std::string> input;
        // Its standard output and error, on one pipe, go to onLine a line at a time (without
        // the line break; a last line without one too). Not captured: its output goes nowhere
        // and its standard error is ours.
        bool captureOutput = false;
        // Its standard input stays open after `input` for what send() adds, until endInput().
        bool keepInputOpen = false;
    };

    ChildProcess() = default;
    // A child still running is killed and waited for: none outlives its owner.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False (and exit() NotStarted) when it cannot be started.
    bool start(const Setup& setup);
    std::function<void(const std::string& line)> onLine;

    // Waits for it to end, feeding its input and reading its output meanwhile.
    const ChildExit& wait(const ChildWait& how = {});
    // Waits for all of them at once (each fed and read as it is ready).
    static void waitAll(const std::vector<ChildProcess*>& children, const ChildWait& how);

    // Adds bytes to its standard input (kept open): written now as far as the pipe takes them
    // without blocking, the rest while it is waited for. False, and nothing sent, once its
    // input is closed (endInput, a stop, or it ended or closed its end).
    bool send(const std::string& bytes);
    // Its input is closed once everything sent is written.
    void endInput();
    // Its input is still open for send().
    bool acceptsInput() const { return in_ >= 0 && !inputEnding_; }

    // Asks it to stop now (SIGTERM, its input closed); the wait goes on until it has ended.
    void stop();
    bool running() const { return pid_ > 0; }
    const ChildExit& exit() const { return exit_; }

  private:
    friend class ChildWaitLoop;
    void reap(bool block);
    void closeInput();
    void closeOutput();
    void feed();
    void drain();
    void kill();

    long pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string input_;
    std::size_t written_ = 0;
    bool inputEnding_ = false; // close the input once input_ is written
    std::string partial_;
    ChildExit exit_;
};

// A wait made a round at a time, for a caller that has more to do between rounds than an
// idle call (feeding children as their input comes in, starting others): the abort, deadline
// and grace of `how` count from its construction, and a child handed to a later round after
// the abort is asked to stop too.
class ChildWaitLoop {
  public:
    explicit ChildWaitLoop(ChildWait how);
    // Stops or kills as `how` says, reads the end of those that ended, feeds and reads those
    // that are ready, waiting up to `step` for one to be. False when none of them runs.
    bool round(const std::vector<ChildProcess*>& children, std::chrono::milliseconds step);
    bool aborted() const { return stoppedAt_.has_value(); }

  private:
    ChildWait how_;
    std::chrono::steady_clock::time_point started_;
    std::optional<std::chrono::steady_clock::time_point> stoppedAt_;
};

} // namespace lumo
