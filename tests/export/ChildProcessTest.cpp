// The child-process runner on small shell programs: how each way of ending reads, the input
// fed and the output read back as lines, the deadline, and an abort that lets the child
// finish what it is doing.

#include "export/ChildProcess.h"
#include "export/ReportGenerator.h"

#include "core/AtomicFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace lumo {
namespace {

using namespace std::chrono_literals;

ChildProcess::Setup shell(const std::string& script) {
    return {"/bin/sh", {"-c", script}, std::nullopt, true};
}

TEST(ChildProcess, EachWayOfEndingIsToldApart) {
    struct Case {
        const char* what;
        const char* script;
        ChildExit::Kind kind;
        int code, signal;
        const char* described;
    };
    const Case cases[] = {
        {"a clean end", "exit 0", ChildExit::Kind::Exited, 0, 0, "status 0"},
        {"a failure", "exit 3", ChildExit::Kind::Exited, 3, 0, "status 3"},
        {"killed", "kill -KILL $$", ChildExit::Kind::Signalled, -1, SIGKILL, "signal SIGKILL"},
        {"a crash", "kill -SEGV $$", ChildExit::Kind::Signalled, -1, SIGSEGV, "signal SIGSEGV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess child;
        ASSERT_TRUE(child.start(shell(c.script)));
        const ChildExit& how = child.wait();
        EXPECT_EQ(how.kind, c.kind);
        EXPECT_EQ(how.code, c.code);
        EXPECT_EQ(how.signal, c.signal);
        EXPECT_EQ(how.describe(), c.described);
        EXPECT_FALSE(how.timedOut);
        EXPECT_FALSE(how.stopped);
        EXPECT_FALSE(child.running());
    }
}

TEST(ChildProcess, AProgramThatIsNotThereIsNotStarted) {
    ChildProcess child;
    EXPECT_FALSE(child.start({"/nonexistent/clReportExport", {}, std::nullopt, false}));
    EXPECT_EQ(child.exit().kind, ChildExit::Kind::NotStarted);
    EXPECT_EQ(child.exit().describe(), "not started");
}

// Input larger than a pipe holds is fed while the output is read, so neither side blocks;
// a last line without its line break still arrives.
TEST(ChildProcess, InputIsFedAndOutputComesBackAsLines) {
    std::string input;
    for (int i = 0; i < 20000; ++i)
        input += "line " + std::to_string(i) + "\n";
    ChildProcess child;
    std::vector<std::string> lines;
    child.onLine = [&](const std::string& l) { lines.push_back(l); };
    ASSERT_TRUE(
        child.start({"/bin/sh", {"-c", "cat; echo oops >&2; printf 'no end'"}, input, true}));
    EXPECT_TRUE(child.wait().exited(0));
    ASSERT_EQ(lines.size(), 20002u);
    EXPECT_EQ(lines[19999], "line 19999");
    EXPECT_EQ(lines[20000], "oops"); // its standard error on the same pipe
    EXPECT_EQ(lines[20001], "no end");
}

// A child that never reads its input and ends does not end us (SIGPIPE) nor hang the wait.
TEST(ChildProcess, AChildThatIgnoresItsInputEndsTheWait) {
    ChildProcess child;
    ASSERT_TRUE(child.start({"/bin/sh", {"-c", "exit 5"}, std::string(1 << 20, 'x'), true}));
    EXPECT_TRUE(child.wait().exited(5));
}

// Input kept open reaches a running child as it is sent: the first line comes back before the
// second is sent, and the child ends only when the input is ended.
TEST(ChildProcess, InputSentWhileItRunsReachesItAtOnce) {
    ChildProcess child;
    std::vector<std::string> lines;
    child.onLine = [&](const std::string& l) { lines.push_back(l); };
    ChildProcess::Setup setup = shell("while IFS= read -r l; do echo \"got $l\"; done; echo end");
    setup.keepInputOpen = true;
    ASSERT_TRUE(child.start(setup));
    ChildWaitLoop loop({});
    const auto roundsUntil = [&](std::size_t count) {
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (lines.size() < count && std::chrono::steady_clock::now() < until)
            if (!loop.round({&child}, 20ms)) break;
        return lines.size() >= count;
    };
    ASSERT_TRUE(child.send("first\n"));
    ASSERT_TRUE(roundsUntil(1));
    EXPECT_TRUE(child.running());
    // More than a pipe holds, sent at once: the rest goes out while it is waited for.
    std::string many;
    for (int i = 0; i < 20000; ++i)
        many += "n" + std::to_string(i) + "\n";
    ASSERT_TRUE(child.send(many));
    child.endInput();
    EXPECT_FALSE(child.acceptsInput());
    EXPECT_FALSE(child.send("too late\n"));
    EXPECT_TRUE(child.wait().exited(0));
    ASSERT_EQ(lines.size(), 20002u);
    EXPECT_EQ(lines[0], "got first");
    EXPECT_EQ(lines[20000], "got n19999");
    EXPECT_EQ(lines[20001], "end");
}

// A child that closes its input while it runs: what is sent then fails (no SIGPIPE ends us),
// and nothing more is taken.
TEST(ChildProcess, SendingToAChildThatClosedItsInputFails) {
    ChildProcess child;
    bool closed = false;
    child.onLine = [&](const std::string& l) { closed = closed || l == "closed"; };
    ChildProcess::Setup setup = shell("exec 0<&-; echo closed; exec sleep 30");
    setup.keepInputOpen = true;
    ASSERT_TRUE(child.start(setup));
    ChildWaitLoop loop({});
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!closed && std::chrono::steady_clock::now() < until)
        loop.round({&child}, 20ms);
    ASSERT_TRUE(closed);
    EXPECT_FALSE(child.send(std::string(1 << 20, 'x')));
    EXPECT_FALSE(child.acceptsInput());
    EXPECT_TRUE(child.running());
    child.stop();
    EXPECT_EQ(child.wait().signal, SIGTERM);
}

TEST(ChildProcess, AChildPastItsDeadlineIsKilled) {
    ChildProcess child;
    ASSERT_TRUE(child.start({"/bin/sleep", {"30"}, std::nullopt, false}));
    ChildWait wait;
    wait.deadline = 200ms;
    int idles = 0;
    wait.idle = [&] { ++idles; };
    const auto started = std::chrono::steady_clock::now();
    const ChildExit& how = child.wait(wait);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_TRUE(how.timedOut);
    EXPECT_EQ(how.kind, ChildExit::Kind::Signalled);
    EXPECT_EQ(how.signal, SIGKILL);
    EXPECT_GT(idles, 0);
}

// An abort asks each child to stop (SIGTERM): one that finishes its work first ends on its
// own terms, one that takes no notice is killed after the grace.
TEST(ChildProcess, AnAbortStopsEveryChild) {
    ChildProcess polite, stubborn;
    std::vector<std::string> said;
    int ready = 0;
    polite.onLine = [&](const std::string& l) {
        said.push_back(l);
        ready += l == "ready";
    };
    stubborn.onLine = [&](const std::string& l) { ready += l == "ready"; };
    ASSERT_TRUE(polite.start(
        shell("trap 'echo finishing; exit 9' TERM; echo ready; while :; do sleep 0.05; done")));
    ASSERT_TRUE(stubborn.start(shell("trap '' TERM; echo ready; while :; do sleep 0.05; done")));
    ChildWait wait;
    wait.stopGrace = 500ms;
    wait.aborted = [&] { return ready == 2; };
    ChildProcess::waitAll({&polite, &stubborn}, wait);
    EXPECT_TRUE(polite.exit().exited(9));
    EXPECT_TRUE(polite.exit().stopped);
    EXPECT_EQ(said, (std::vector<std::string>{"ready", "finishing"}));
    EXPECT_TRUE(stubborn.exit().stopped);
    EXPECT_EQ(stubborn.exit().signal, SIGKILL);
    EXPECT_FALSE(stubborn.exit().timedOut);
}

TEST(ChildProcess, AChildStillRunningDiesWithItsOwner) {
    test::TempDir dir;
    const std::string pidFile = dir.file("pid");
    {
        ChildProcess child;
        ASSERT_TRUE(child.start(shell("echo $$ > '" + pidFile + ".new'; mv '" + pidFile +
                                      ".new' '" + pidFile + "'; exec sleep 30")));
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!std::filesystem::exists(pidFile) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(child.running());
    }
    const pid_t pid = static_cast<pid_t>(std::stol(readWholeFile(pidFile).value_or("0")));
    ASSERT_GT(pid, 0);
    // Gone and waited for: not even a zombie is left.
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_EQ(errno, ESRCH);
}

TEST(GeneratorLine, ReportLinesAndMessagesReadApart) {
    const auto made = parseGeneratorLine("3\t0\t/out/T7.pdf");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->number, 3u);
    EXPECT_EQ(made->status, 0);
    EXPECT_EQ(made->message, "/out/T7.pdf");
    const auto failed = parseGeneratorLine("12\t5\t/tmp/r2.xml: line 3:\tbad");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 5);
    EXPECT_EQ(failed->message, "/tmp/r2.xml: line 3:\tbad");
    for (const char* other :
         {"clReportExport: cannot read", "0\t0\tx", "x\t0\ty", "3\t0", "", "3\tz\tm", "-1\t0\tm"})
        EXPECT_FALSE(parseGeneratorLine(other)) << other;
    EXPECT_EQ(generatorMessage("clReportExport: the template is bad"), "the template is bad");
    EXPECT_FALSE(generatorMessage("QFont: a warning"));
}

} // namespace
} // namespace lumo
