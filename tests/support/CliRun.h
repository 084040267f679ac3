#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CoreCode/platform/UniqueFd.h"

namespace pst::test {

using namespace std::chrono_literals;

struct CliRun {
    int exit = -1;       // -1 when it did not end in time
    std::string output;  // standard output and error together
};

struct CliInput {
    std::string input;
    std::vector<std::pair<std::string, std::string>> environment;
};

// Runs the built command-line program to its end, or kills it after the time-out.
inline CliRun RunCli(std::vector<std::string> args, const CliInput& given = {},
              std::chrono::seconds timeout = 60s) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    UniqueFd out(fds[0]);
    UniqueFd childOut(fds[1]);
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    UniqueFd childIn(fds[0]);
    UniqueFd in(fds[1]);
    const std::string program = std::string(PST_BIN_DIR) + "/mv215pst-cli";
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& [name, value] : given.environment) ::setenv(name.c_str(), value.c_str(), 1);
        ::dup2(childIn.Get(), STDIN_FILENO);
        ::dup2(childOut.Get(), STDOUT_FILENO);
        ::dup2(childOut.Get(), STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    childOut.Reset();
    childIn.Reset();
    // Small inputs fit the pipe; the end of the input is its close.
    if (!given.input.empty() && ::write(in.Get(), given.input.data(), given.input.size()) < 0)
        throw std::runtime_error("write");
    in.Reset();
    CliRun run;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{out.Get(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        const ssize_t n = ::read(out.Get(), buffer, sizeof buffer);
        if (n <= 0) break;
        run.output.append(buffer, static_cast<size_t>(n));
    }
    // The end of the output comes just before the end of the process: wait for that too.
    UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{process.Get(), POLLIN, 0};
    const bool ended =
        process.Valid() && ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) == 1;
    int status = 0;
    if (!ended) ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    if (ended) run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}


}  // namespace pst::test
