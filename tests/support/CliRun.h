#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace pst::test {

using namespace std::chrono_literals;

struct CliRun {
    int exit = -1;       // -1 when it did not end in time (or was killed)
    std::string output;  // standard output and error together
};

using CliInput = ChildInput;

// The built command-line program running, for a test that watches it as it goes.
class CliProcess : public ChildProcess {
public:
    explicit CliProcess(std::vector<std::string> args, const CliInput& given = {})
        : ChildProcess(BuiltProgram("mv215pst-cli"), std::move(args), ChildOutput{}, given) {}
    // Until the program ends, killed after the time-out.
    CliRun Wait(std::chrono::milliseconds timeout) {
        const int exit = WaitExit(timeout);
        if (exit < 0) Kill();
        return {exit, Output()};
    }
};

// Runs the built command-line program to its end, or kills it after the time-out.
inline CliRun RunCli(std::vector<std::string> args, const CliInput& given = {},
                     std::chrono::seconds timeout = 60s) {
    ChildProcess cli(BuiltProgram("mv215pst-cli"), std::move(args), ChildOutput{}, given);
    const int exit = cli.WaitExit(timeout);
    return {exit, cli.Output()};
}

}  // namespace pst::test
