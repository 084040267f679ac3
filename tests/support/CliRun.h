#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace pst::test {

using namespace std::chrono_literals;

struct CliRun {
    int exit = -1;       // -1 when it did not end in time
    std::string output;  // standard output and error together
};

using CliInput = ChildInput;

// Runs the built command-line program to its end, or kills it after the time-out.
inline CliRun RunCli(std::vector<std::string> args, const CliInput& given = {},
                     std::chrono::seconds timeout = 60s) {
    ChildProcess cli(BuiltProgram("mv215pst-cli"), std::move(args), ChildOutput{}, given);
    const int exit = cli.WaitExit(timeout);
    return {exit, cli.Output()};
}

}  // namespace pst::test
