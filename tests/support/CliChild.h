#pragma once
// A program of ours (lumo-cli) run as a child with its standard output and error on one
// pipe, for the tests that stop it by a signal as a user would (Ctrl+C is SIGINT, a kill
// SIGTERM, a closed terminal SIGHUP) and read what it said.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lumo::test {

class CliChild {
  public:
    // extraEnv: NAME=VALUE settings added to the child's environment.
    CliChild(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& extraEnv = {}) {
        // Everything the child needs is built before the fork: the child only execs.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~CliChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }
    // Reads the output until it holds `what`; false after waitMs.
    bool waitFor(const std::string& what, int waitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (output.find(what) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return output.find(what) != std::string::npos;
            output.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    void signal(int number) { ::kill(pid_, number); }
    // The exit status, or -1 when the child has not ended within waitMs.
    // The deadline is on the clock, not a count of rounds: once the child has closed its
    // output a read returns at once, and the child may need a moment more to end.
    int exitStatus(int waitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > end) return -1;
            // Keeps reading, so the child never blocks on a full pipe; after the end of its
            // output the read returns at once, so the pause keeps this from spinning.
            waitFor("\x01", 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::string output;

  private:
    pid_t pid_ = -1;
    int out_ = -1;
};

} // namespace lumo::test
