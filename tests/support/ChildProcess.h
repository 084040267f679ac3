#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CoreCode/platform/UniqueFd.h"

extern char** environ;

namespace pst::test {

// A program of this build, by name.
inline std::string BuiltProgram(const std::string& name) {
    return std::string(PST_BIN_DIR) + "/" + name;
}

// Where a child's output goes: a pipe or a pseudo-terminal that the test reads, or a file.
struct ChildOutput {
    enum Kind { kPipe, kTerminal, kFile };
    Kind kind = kPipe;
    std::string file;        // for kFile
    bool withErrors = true;  // standard error joins standard output; else it stays the test's

    static ChildOutput Terminal() { return {kTerminal, {}, true}; }
    static ChildOutput File(std::string path) { return {kFile, std::move(path), true}; }
    static ChildOutput StandardOnly() { return {kPipe, {}, false}; }
};

// What a child gets besides its arguments: standard input (/dev/null when empty; with
// `fromTerminal` and a terminal for the output, that terminal, typed into with Type) and
// environment variables on top of the test's.
struct ChildInput {
    std::string input;
    std::vector<std::pair<std::string, std::string>> environment;
    bool fromTerminal = false;
};

// A program started by a test. Every wait has a time-out; the destructor kills the program when
// it is still running.
class ChildProcess {
public:
    ChildProcess(const std::string& program, std::vector<std::string> args,
                 const ChildOutput& output = {}, const ChildInput& given = {}) {
        UniqueFd childEnd;
        if (output.kind == ChildOutput::kTerminal) {
            int master = -1, slave = -1;
            if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
                throw std::runtime_error("openpty");
            m_out.Reset(master);
            childEnd.Reset(slave);
        } else if (output.kind == ChildOutput::kPipe) {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
            m_out.Reset(fds[0]);
            childEnd.Reset(fds[1]);
        }
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        UniqueFd inputRead, inputWrite;
        if (!given.input.empty()) {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
            inputRead.Reset(fds[0]);
            inputWrite.Reset(fds[1]);
        }
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const bool replaced =
                std::any_of(given.environment.begin(), given.environment.end(),
                            [&](const auto& v) { return entry.rfind(v.first + "=", 0) == 0; });
            if (!replaced) environment.push_back(entry);
        }
        for (const auto& [name, value] : given.environment)
            environment.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (given.fromTerminal && output.kind == ChildOutput::kTerminal)
            posix_spawn_file_actions_adddup2(&actions, childEnd.Get(), STDIN_FILENO);
        else if (inputRead.Valid())
            posix_spawn_file_actions_adddup2(&actions, inputRead.Get(), STDIN_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (output.kind == ChildOutput::kFile)
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.file.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        else
            posix_spawn_file_actions_adddup2(&actions, childEnd.Get(), STDOUT_FILENO);
        if (output.withErrors)
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (childEnd.Valid()) posix_spawn_file_actions_addclose(&actions, childEnd.Get());
        if (m_out.Valid()) posix_spawn_file_actions_addclose(&actions, m_out.Get());
        const int error =
            ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
        // Small inputs fit the pipe; the end of the input is its close.
        if (inputWrite.Valid() &&
            ::write(inputWrite.Get(), given.input.data(), given.input.size()) < 0)
            throw std::runtime_error("cannot write the child's input");
    }
    ~ChildProcess() {
        if (m_pid <= 0 || m_reaped) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads until the output holds `text`; false when it did not come within the time.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
        return WaitForOutput(
            [&text](const std::string& out) { return out.find(text) != std::string::npos; },
            timeout);
    }
    // Reads until `done` holds for the output so far; false after the time or at its end.
    bool WaitForOutput(const std::function<bool(const std::string&)>& done,
                       std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (!done(m_output))
            if (!Fill(deadline)) return false;
        return true;
    }
    // Ends it at once, as a crash or a pulled plug would; what it wrote so far.
    std::string Kill() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_reaped = true;
        }
        return m_output;
    }
    // The next line of output, or what came of it before the time-out or the end.
    std::string ReadLine(std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        size_t end;
        while ((end = m_output.find('\n', m_lineStart)) == std::string::npos && Fill(deadline)) {
        }
        if (end == std::string::npos) end = m_output.size();
        std::string line = m_output.substr(m_lineStart, end - m_lineStart);
        m_lineStart = std::min(end + 1, m_output.size());
        return line;
    }
    // The exit status once the program ended, after all of its output was read; -1 when it did
    // not end within the time or ended by a signal.
    int WaitExit(std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Fill(deadline)) {
        }
        if (m_reaped) return -1;
        // The process descriptor becomes readable when the program has ended.
        const UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0)));
        pollfd p{process.Get(), POLLIN, 0};
        if (!process.Valid() || ::poll(&p, 1, MsLeft(deadline)) != 1) return -1;
        int status = 0;
        if (::waitpid(m_pid, &status, 0) != m_pid) return -1;
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Signal(int sig) { ::kill(m_pid, sig); }
    pid_t Pid() const { return m_pid; }
    // Keys typed on the child's terminal (ChildInput::fromTerminal).
    bool Type(const std::string& keys) {
        return ::write(m_out.Get(), keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }
    // Whether the child's terminal echoes what is typed.
    bool TerminalEchoes() const {
        termios mode{};
        return ::tcgetattr(m_out.Get(), &mode) == 0 && (mode.c_lflag & ECHO) != 0;
    }
    // All output read so far (nothing for a file).
    const std::string& Output() const { return m_output; }

private:
    using Clock = std::chrono::steady_clock;

    static int MsLeft(Clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return static_cast<int>(std::max<int64_t>(left.count(), 0));
    }
    // False at the end of the output or of the time.
    bool Fill(Clock::time_point deadline) {
        if (!m_out.Valid()) return false;
        const int left = MsLeft(deadline);
        if (left <= 0) return false;
        pollfd p{m_out.Get(), POLLIN, 0};
        if (::poll(&p, 1, left) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(m_out.Get(), buffer, sizeof buffer);
        if (n <= 0) {  // the end of a pipe, or EIO once a terminal's child is gone
            m_out.Reset();
            return false;
        }
        m_output.append(buffer, static_cast<size_t>(n));
        return true;
    }

    UniqueFd m_out;
    pid_t m_pid = -1;
    bool m_reaped = false;
    std::string m_output;
    size_t m_lineStart = 0;
};

}  // namespace pst::test
