// lumo-cli against hostile input: device text that is no record, an output named onto its own
// input, endless standard input, numbers beyond a double, texts that are not UTF-8 in the CT
// rating library, two programs changing the library at once, a link in place of a record and
// a FIFO in place of the settings file. Nothing is lost, nothing hangs, nothing aborts.
#include "tests/support/CliRun.h"
#include "tools/lumo-cli/Cli.h"

#include "app/settings/RatingLibrary.h"
#include "core/AtomicFile.h"
#include "core/FileLock.h"
#include "core/TextEncoding.h"
#include "library/RatingStore.h"
#include "library/RecordLibrary.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <streambuf>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Most cases here call lumo-cli through run(), which takes its standard input as a string or a
// stream. The cases that need a real process, for a deadline or for two at once, go through
// runProgram(). POSIX leaves it to the program to declare environ. It is handed to posix_spawn so
// that the child sees the XDG folders an EnvGuard has set, not the user's own.
extern char** environ;

namespace lumo::cli {
namespace {

namespace fs = std::filesystem;

const std::string kDeviceText = std::string(LUMO_SAMPLES_DIR) + "/three-taps.device.txt";
const std::string kRecord = std::string(LUMO_SAMPLES_DIR) + "/three-taps.tst-lumo";

// lumo-cli as a child: its status (-1 when it had to be killed at the deadline) and what it
// wrote on both streams. Standard input is /dev/null.
struct ChildRun {
    // Also stays -1 when the program could not be started, so a test that expects 0 fails in both
    // cases.
    int status = -1;
    std::string output;
};

// Both output streams go into one pipe. The loop takes turns between reading it and asking whether
// the child has ended, so neither a full pipe nor a silent child can hold up the deadline.
ChildRun runProgram(const std::vector<std::string>& args, int deadlineMs = 30000) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A command that reads standard input meets its end at once instead of waiting on the terminal
    // the tests run in.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    // The child has no use for the reading end; only the parent reads.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // posix_spawn wants pointers to non-const char. They point into args, which outlives the call,
    // and the list must end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(LUMO_CLI_PROGRAM)};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, LUMO_CLI_PROGRAM, &actions, nullptr, argv.data(), environ);
    // The spawn has already used the actions by now, so they are released whether or not it
    // worked.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    ChildRun r;
    // posix_spawn returns an error number and not -1, so anything but 0 means there is no child to
    // wait for.
    if (spawned != 0) {
        ::close(fds[0]);
        return r;
    }
    // The steady clock, so that setting the system time cannot shorten or stretch the deadline.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        // At most 20 ms of silence before the child and the deadline are looked at again. A closed
        // pipe also wakes poll; read then gives 0 and nothing is appended.
        if (::poll(&p, 1, 20) > 0) {
            char buf[4096];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n > 0) r.output.append(buf, static_cast<std::size_t>(n));
        }
        int status = 0;
        // A child ended by a signal gives 128 plus its number, as a shell does: an abort (SIGABRT,
        // 6) reads as 134 and cannot pass for status 0.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        // Looked at after waitpid, so a child that has just ended still gives its own status. The
        // waitpid that follows the kill reaps the child; its status is dropped and r.status stays
        // -1.
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
    }
    ::close(fds[0]);
    return r;
}

// Standard input that never ends, as /dev/zero.
class Zeros : public std::streambuf {
  protected:
    // Called whenever the buffer is used up: it offers the same 65536 zeros again and returns the
    // first of them. As it never returns end of file, a reader stops only by a limit of its own.
    int_type underflow() override {
        setg(buf_, buf_, buf_ + sizeof buf_);
        return 0;
    }

  private:
    // Zeroed once and not written to afterwards, so each refill can reuse it.
    char buf_[65536] = {};
};

TEST(HostileInput, DeviceTextThatHoldsNoRecordIsRefusedAndTheRecordKept) {
    test::TempDir dir;
    const std::string record = dir.file("good.tst-lumo");
    const std::string good = readWholeFile(kRecord).value();
    const std::string sample = readWholeFile(kDeviceText).value();
    // The cases come closer to a record one by one; the last has the first 400 bytes of a real one
    // before the closing lines.
    const std::pair<const char*, std::string> cases[] = {
        {"noise", "lorem ipsum dolor\r\nsit amet\r\n"},
        {"a bare DONE", "DONE\r\n"},
        {"GRAPH and DONE", "GRAPH\r\nDONE\r\n"},
        {"a cut block", sample.substr(0, 400) + "\r\nGRAPH\r\nDONE\r\n"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        // Written anew for each case, so that damage done by one case cannot hide in the next.
        ASSERT_TRUE(writeFileAtomic(record, good));
        const CliRun r = run({"import-device-text", "-", "-o", record}, text);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "lumo-cli: <stdin> holds no test record (no whole device block before "
                         "its GRAPH line)\n");
        // Compared byte for byte: a refusal must come before the output is opened for writing.
        EXPECT_EQ(readWholeFile(record).value_or(""), good);
    }
    // The whole text still makes its record.
    EXPECT_EQ(run({"import-device-text", kDeviceText, "-o", record}).code, 0);
}

TEST(HostileInput, AnOutputNamedOntoItsOwnInputIsRefused) {
    test::TempDir dir;
    const std::string record = dir.file("rec.tst-lumo");
    ASSERT_TRUE(writeFileAtomic(record, readWholeFile(kRecord).value()));
    const std::string text = dir.file("rec.txt");
    ASSERT_TRUE(writeFileAtomic(text, readWholeFile(kDeviceText).value()));
    const std::string json = dir.file("plan.json");
    ASSERT_TRUE(writeFileAtomic(json, "{\"nTests\": 0}"));
    fs::create_symlink(record, dir.file("link.tst-lumo"));
    // A record named as a picture, so that render takes its name as an output.
    const std::string picture = dir.file("rec.png");
    ASSERT_TRUE(writeFileAtomic(picture, readWholeFile(kRecord).value()));
    // The / operator joins paths without tidying them, so this text differs from record but names
    // the same file. The folder sub has to exist, or the system could not resolve the ".." after
    // it.
    const std::string other = (dir.path() / "." / "sub" / ".." / "rec.tst-lumo").string();
    fs::create_directories(dir.path() / "sub");

    const Args cases[] = {
        {"export-text", record, "-o", other},
        {"export-text", record, "-o", dir.file("link.tst-lumo")},
        {"export-xml", record, "-o", other},
        {"export-xlsx", record, "-o", other},
        {"render", picture, "--page", "0", "-o", (dir.path() / "." / "rec.png").string()},
        {"import-device-text", text, "-o", (dir.path() / "sub" / ".." / "rec.txt").string()},
        {"plan", "make", json, "-o", (dir.path() / "." / "plan.json").string()},
    };
    // Taken before any command runs. Every input is compared after every case, not just the one
    // the case names.
    std::vector<std::pair<std::string, std::string>> inputs; // each with its bytes
    for (const std::string& file : {record, text, json, picture})
        inputs.emplace_back(file, readWholeFile(file).value());
    for (const Args& args : cases) {
        SCOPED_TRACE(args[0] + " -o " + args[args.size() - 1]);
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("itself; nothing was written"), std::string::npos) << r.err;
        for (const auto& [file, bytes] : inputs)
            EXPECT_EQ(readWholeFile(file).value_or(""), bytes) << file;
    }
    // Writing a new file over the link's name would leave the record's bytes alone and still lose
    // the link, which the comparison above cannot see.
    EXPECT_TRUE(fs::is_symlink(dir.file("link.tst-lumo")));
}

// Covers both commands here that read "-". 64 MB is about a thousand refills of Zeros; without the
// limit the read would not end.
TEST(HostileInput, StandardInputIsHeldToTheFileLimit) {
    test::TempDir dir;
    for (const Args& args : {Args{"plan", "make", "-", "-o", dir.file("p.plan")},
                             Args{"import-device-text", "-", "-o", dir.file("r.tst-lumo")}}) {
        SCOPED_TRACE(args[0]);
        // The stream keeps only a pointer to this buffer, so the buffer is declared first and
        // outlives it.
        Zeros zeros;
        std::istream in(&zeros);
        const CliRun r = run(args, in);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "lumo-cli: cannot read <stdin>: too large (more than 64 MB, the "
                         "limit is 64 MB)\n");
    }
    // Neither an output nor a temporary file may remain.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(HostileInput, ANumberBeyondADoubleIsRefusedByItsKey) {
    test::TempDir dir;
    // A double ends near 1.8e308, so all of these overflow. The key is the path to the number,
    // with rows counted from 0: the second row is rows[1]. A bare number has no key and is called
    // the document.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"nKneeType": 1e400})", "nKneeType"},
        {R"({"company": "A", "rows": [{"fVoltageRange": 100}, {"fVoltageRange": -1e400}]})",
         "rows[1].fVoltageRange"},
        {"1e999", "the document"},
    };
    for (const auto& [json, key] : cases) {
        SCOPED_TRACE(json);
        const CliRun r = run({"plan", "make", "-", "-o", dir.file("p.plan")}, json);
        EXPECT_EQ(r.code, 2);
        // rfind from position 0 tests for a prefix; what follows "number overflow" is left open.
        EXPECT_EQ(r.err.rfind("lumo-cli: <stdin>: " + key + ": number overflow", 0), 0u) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir.file("p.plan")));
}

class RatingLibraryFixture : public ::testing::Test {
  protected:
    // This PC's ratings file of before; the record library keeps the ratings.
    fs::path library() const { return dir.path() / "lumo" / "ct-ratings.json"; }
    fs::path recordLibrary() const { return dir.path() / "lumo" / "library.sqlite"; }
    test::TempDir dir;
    // Must stay below dir: members are made in the order declared, and this one reads dir's path.
    // They go in reverse order, so the guard is gone before the folder.
    test::EnvGuard data{"XDG_DATA_HOME", dir.path().c_str()};
};

TEST_F(RatingLibraryFixture, ATextThatIsNotUtf8IsRefusedWithoutAnAbort) {
    ASSERT_EQ(run({"rating", "set", "Acme", "SN1", "class=C400"}).code, 0);
    // One bad byte in the maker and one in the serial. In UTF-8, 0xFC starts no character, and
    // 0xE9 needs continuation bytes where an N follows.
    const std::pair<std::string, std::string> cases[] = {
        {"M\xfcller", "SN2"},
        {"Acme", "S\xe9N3"},
    };
    for (const auto& [maker, serial] : cases) {
        const CliRun r = run({"rating", "set", maker, serial, "class=C400"});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("is not UTF-8 text"), std::string::npos) << r.err;
        EXPECT_TRUE(isUtf8(r.err)) << "the bytes given are shown as text";
    }
    // The refused changes must leave the rating set before them as it was.
    EXPECT_EQ(run({"rating", "show", "Acme", "SN1"}).out, "class=C400\n");
}

TEST_F(RatingLibraryFixture, ReadsAndWritesThatFailSayWhy) {
    // The library's folder is a file: nothing can be written below it.
    ASSERT_TRUE(writeFileAtomic(dir.file("lumo"), "a file where the folder belongs"));
    CliRun r = run({"rating", "set", "Acme", "SN1", "class=C400"});
    // Status 1 is for work that failed; the refused input in the cases above gives 2.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(recordLibrary().string() + " cannot be created: "), std::string::npos)
        << r.err;
    // Out of the way, so that lumo can be made as a folder for the second half.
    fs::remove(dir.file("lumo"));

    // The ratings file of before is a folder: it cannot be read, and says so; the library
    // still keeps the rating.
    fs::create_directories(library());
    r = run({"rating", "set", "Acme", "SN1", "class=C400"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("cannot be read: not a regular file"), std::string::npos) << r.err;
}

TEST_F(RatingLibraryFixture, TheLockIsWaitedForAndAHolderThatStaysIsNamed) {
    CtRating c400;
    // setRatingField returns the error text, so empty means it worked.
    ASSERT_TRUE(setRatingField(c400, "class=C400").empty());
    RatingLibrary file(library().string());
    // This first change, made with no one holding the lock, creates the ratings file that is read
    // and compared below.
    ASSERT_TRUE(file.update([&](RatingLibrary& l) { return l.set("Acme", "SN1", c400); }))
        << file.error();
    const std::string lockPath = library().string() + ".lock";
    FileLock held;
    ASSERT_TRUE(held.acquire(lockPath, 0));

    // A holder that lets go soon: the change waits for it and is kept.
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        held.release();
    });
    // Starts while the lock is still held, so it succeeds only if its default wait is longer than
    // the 300 ms above.
    const bool kept = file.update([&](RatingLibrary& l) { return l.set("Acme", "SN2", c400); });
    // Joined before the check: the thread uses held, which is taken again below, and a thread
    // destroyed unjoined would end the whole program.
    letGo.join();
    EXPECT_TRUE(kept) << file.error();

    // A holder that stays: nothing is written, and the message says why.
    ASSERT_TRUE(held.acquire(lockPath, 0));
    const std::string before = readWholeFile(library().string()).value();
    RatingLibrary lib(library().string());
    // A short wait keeps the test quick, as this holder does not let go.
    lib.lockWaitMs = 50;
    EXPECT_FALSE(lib.update([](RatingLibrary& l) { return l.clear("Acme", "SN1"); }));
    EXPECT_EQ(lib.error(), "The CT rating library " + library().string() +
                               " could not be locked: another program holds its lock " + lockPath +
                               ". Nothing was saved.");
    EXPECT_EQ(readWholeFile(library().string()).value_or(""), before);
}

TEST_F(RatingLibraryFixture, TwoProgramsSettingRatingsAtOnceKeepEveryOne) {
    // Two processes, each setting the ratings of its own CTs one lumo-cli after another.
    constexpr int kEach = 12;
    std::vector<pid_t> workers;
    for (int w = 0; w < 2; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < kEach; ++i) {
                // The serials run from W0-0 to W1-11 with none shared, so a change lost to the
                // other program shows as a missing rating.
                const ChildRun r =
                    runProgram({"rating", "set", "Acme",
                                "W" + std::to_string(w) + "-" + std::to_string(i), "class=C400"});
                // Adds 1 for any status but 0, the -1 of a killed child included. The sum is at
                // most 12, which fits in an exit status. _exit then leaves without running
                // destructors, which could remove the folder the other worker is still using.
                failures += r.status != 0;
            }
            ::_exit(failures);
        }
        workers.push_back(pid);
    }
    for (const pid_t pid : workers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    LibraryLocation where;
    where.sqlitePath = recordLibrary().string();
    // Opened only after both workers have ended, so the count is final: 2 times 12, 24 ratings.
    RecordLibrary lib(where);
    ASSERT_TRUE(lib.open()) << lib.error();
    const auto all = RatingStore(lib).all();
    ASSERT_TRUE(all) << lib.error();
    EXPECT_EQ(all->size(), static_cast<std::size_t>(2 * kEach));
}

TEST(HostileInput, AnEditThroughALinkKeepsTheLink) {
    test::TempDir dir;
    const std::string record = dir.file("rec.tst-lumo");
    ASSERT_TRUE(writeFileAtomic(record, readWholeFile(kRecord).value()));
    // The target is relative, so it is resolved from the link's own folder.
    fs::create_symlink("rec.tst-lumo", dir.file("link.tst-lumo"));
    ASSERT_EQ(run({"edit", dir.file("link.tst-lumo"), "company=Linked"}).code, 0);
    EXPECT_TRUE(fs::is_symlink(dir.file("link.tst-lumo")));
    // Read through the record's own name: had the edit replaced the link with a file, this would
    // still show the old company.
    EXPECT_NE(run({"info", record}).out.find("Company:      Linked"), std::string::npos);
}

TEST(HostileInput, AFifoInPlaceOfTheSettingsFileIsPassedOverWithDefaults) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "Corlith-inc");
    const std::string fifo = dir.file("Corlith-inc/LUMO.conf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::EnvGuard config("XDG_CONFIG_HOME", dir.path().c_str());
    // Opening a FIFO to read waits until someone opens it to write, and no one does here. As a
    // child with a deadline, a hang becomes status -1 instead of a test that does not end.
    const ChildRun r = runProgram({"info", kRecord}, 20000);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("lumo-cli: The settings file " + fifo +
                            " is not a regular file (a FIFO): the default settings are used, "
                            "and nothing is saved to it."),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Tests:        3"), std::string::npos) << r.output;
    struct stat st {};
    // stat looks at the file without opening it, so it cannot wait as a read would. A FIFO still
    // there means no settings file was saved over it.
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace
} // namespace lumo::cli
