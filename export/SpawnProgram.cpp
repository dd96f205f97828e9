/*
 * Starts a child through posix_spawn with chosen standard streams and fresh signal handling. It
 * does not wait: the caller has to collect the child with waitpid.
 */
#include "export/SpawnProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace lumo {
namespace {

// Only records what the child is to do before the program runs; our own streams stay untouched. A
// shared stream needs no action, since the child inherits it.
void setStream(posix_spawn_file_actions_t& actions, int fd, int target, int nullMode) {
    if (fd == kStreamNull)
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", nullMode, 0);
    else if (fd != kStreamShared)
        posix_spawn_file_actions_adddup2(&actions, fd, target);
}

} // namespace

pid_t spawnProgram(const std::string& program, const std::vector<std::string>& args,
                   const ChildStreams& streams) {
    // The pointers refer to the caller's strings, which outlive the spawn call; the list must end
    // with a null pointer.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    setStream(actions, streams.in, STDIN_FILENO, O_RDONLY);
    setStream(actions, streams.out, STDOUT_FILENO, O_WRONLY);
    setStream(actions, streams.err, STDERR_FILENO, O_WRONLY);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    // Without these flags the two signal sets above would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // The program is taken as a path, with no search through PATH.
    if (posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace lumo
