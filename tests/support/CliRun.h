#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CoreCode/platform/UniqueFd.h"

namespace pst::test {

using namespace std::chrono_literals;

struct CliRun {
    int exit = -1;       // -1 when it did not end in time (or was killed)
    std::string output;  // standard output and error together
};

struct CliInput {
    std::string input;
    std::vector<std::pair<std::string, std::string>> environment;
};

// The built command-line program running, its output collected as it comes; killed if it is
// still running when this ends.
class CliProcess {
public:
    explicit CliProcess(std::vector<std::string> args, const CliInput& given = {}) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        m_out = UniqueFd(fds[0]);
        UniqueFd childOut(fds[1]);
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        UniqueFd childIn(fds[0]);
        UniqueFd in(fds[1]);
        const std::string program = std::string(PST_BIN_DIR) + "/mv215pst-cli";
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            for (const auto& [name, value] : given.environment) ::setenv(name.c_str(), value.c_str(), 1);
            ::dup2(childIn.Get(), STDIN_FILENO);
            ::dup2(childOut.Get(), STDOUT_FILENO);
            ::dup2(childOut.Get(), STDERR_FILENO);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        m_process = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0)));
        childOut.Reset();
        childIn.Reset();
        // Small inputs fit the pipe; the end of the input is its close.
        if (!given.input.empty() && ::write(in.Get(), given.input.data(), given.input.size()) < 0)
            throw std::runtime_error("write");
    }
    ~CliProcess() {
        if (m_pid > 0) Kill();
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Reads the output until `done` holds for what came so far or the output ends; false
    // after the time-out or at the end of the output without it.
    bool WaitForOutput(const std::function<bool(const std::string&)>& done,
                       std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done(m_output)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{m_out.Get(), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[4096];
            const ssize_t n = ::read(m_out.Get(), buffer, sizeof buffer);
            if (n <= 0) return false;
            m_output.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    // Until the program ends, killed after the time-out.
    CliRun Wait(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        WaitForOutput([](const std::string&) { return false; }, timeout);
        // The end of the output comes just before the end of the process: wait for that too.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{m_process.Get(), POLLIN, 0};
        const bool ended = m_process.Valid() &&
                           ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) == 1;
        int status = 0;
        if (!ended) ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        CliRun run;
        if (ended) run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.output = m_output;
        return run;
    }
    // Ends it at once, as a crash or a pulled plug would; what it wrote so far.
    std::string Kill() {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return m_output;
    }
    const std::string& Output() const { return m_output; }

private:
    pid_t m_pid = -1;
    UniqueFd m_out;
    UniqueFd m_process;
    std::string m_output;
};

// Runs the built command-line program to its end, or kills it after the time-out.
inline CliRun RunCli(std::vector<std::string> args, const CliInput& given = {},
                     std::chrono::seconds timeout = 60s) {
    return CliProcess(std::move(args), given).Wait(timeout);
}

}  // namespace pst::test
