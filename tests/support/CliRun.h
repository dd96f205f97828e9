#pragma once
// lumo-cli run in-process for the command tests: its exit status, what it printed on each
// stream, and what it was given on standard input.

#include "tools/lumo-cli/Cli.h"

#include <sstream>
#include <string>

namespace lumo::cli {

struct CliRun {
    int code;
    std::string out, err;
};

inline CliRun run(const Args& args, const std::string& input = {}) {
    std::ostringstream out, err;
    std::istringstream in(input);
    Io io{out, err, in};
    const int code = runCli(args, io);
    return {code, out.str(), err.str()};
}

} // namespace lumo::cli
