#pragma once
// Starting a helper program (the report generator) with its arguments as bytes: a file name
// that is not UTF-8 reaches it unchanged, as it would not through QProcess and QString. The
// child starts with the default handling of SIGPIPE, SIGINT and SIGTERM and no blocked
// signals, whatever this program chose for itself, so Ctrl+C and a stop reach it too.

#include <sys/types.h>

#include <string>
#include <vector>

namespace lumo {

// Where a standard stream of the child goes: a descriptor of ours, or one of these.
inline constexpr int kStreamNull = -1;   // /dev/null
inline constexpr int kStreamShared = -2; // ours, shared

struct ChildStreams {
    int in = kStreamShared;
    int out = kStreamNull;
    int err = kStreamShared;
};

// The child's process id, or -1 when it cannot start.
pid_t spawnProgram(const std::string& program, const std::vector<std::string>& args,
                   const ChildStreams& streams = {});

} // namespace lumo
