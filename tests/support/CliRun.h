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

// lumo-cli reading its standard input from `in` (a stream a test builds, endless or failing).
inline CliRun run(const Args& args, std::istream& in) {
    std::ostringstream out, err;
    Io io{out, err, in};
    const int code = runCli(args, io);
    return {code, out.str(), err.str()};
}

inline CliRun run(const Args& args, const std::string& input = {}) {
    std::istringstream in(input);
    return run(args, in);
}

} // namespace lumo::cli
