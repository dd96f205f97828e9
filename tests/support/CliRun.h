#pragma once
// lumo-cli run in-process for the command tests (every one of them in tests/tools/ runs it
// through here): its exit status, what it printed on each stream, and what it was given on
// standard input.

#include "tools/lumo-cli/Cli.h"

#include <sstream>
#include <string>

namespace lumo::cli {

struct CliRun {
    int code;
    std::string out, err;
};

// lumo-cli reading its standard input from `in` (a stream a test builds, endless or failing);
// its device commands run on deviceClock when one is given.
inline CliRun run(const Args& args, std::istream& in, DeviceClock* deviceClock = nullptr) {
    std::ostringstream out, err;
    Io io{out, err, in};
    io.deviceClock = deviceClock;
    const int code = runCli(args, io);
    return {code, out.str(), err.str()};
}

inline CliRun run(const Args& args, const std::string& input = {}) {
    std::istringstream in(input);
    return run(args, in);
}

// lumo-cli with its device commands on a test's clock.
inline CliRun run(const Args& args, DeviceClock& deviceClock) {
    std::istringstream in;
    return run(args, in, &deviceClock);
}

} // namespace lumo::cli
