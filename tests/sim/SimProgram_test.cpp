#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "CoreCode/platform/UniqueFd.h"
#include "HostLine.h"
#include "SimPackets.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using namespace std::chrono_literals;

// The built program, run with its output on a pipe.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        m_out.Reset(fds[0]);
        UniqueFd write(fds[1]);
        const std::string program = std::string(PST_BIN_DIR) + "/mv215pst-sim";
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(write.Get(), STDOUT_FILENO);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~SimProcess() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // The next line of output, or what came before the time-out or the end.
    std::string ReadLine(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const auto nl = m_buffer.find('\n'); nl != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return line;
            }
            if (!Fill(deadline)) return m_buffer;
        }
    }

    // Waits for the program to end (its output closes) and returns its exit status, or -1.
    int WaitExit(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (Fill(deadline)) {
        }
        if (!m_closed) return -1;
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void Signal(int sig) { ::kill(m_pid, sig); }

private:
    bool Fill(std::chrono::steady_clock::time_point deadline) {
        using namespace std::chrono;
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0 || m_closed) return false;
        pollfd p{m_out.Get(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char chunk[256];
        const ssize_t n = ::read(m_out.Get(), chunk, sizeof chunk);
        if (n <= 0) {
            m_closed = true;
            return false;
        }
        m_buffer.append(chunk, static_cast<size_t>(n));
        return true;
    }

    UniqueFd m_out;
    pid_t m_pid = -1;
    bool m_reaped = false;
    bool m_closed = false;
    std::string m_buffer;
};

TEST(SimProgramTest, ServesUntilSigterm) {
    test::TempDir dir;
    const std::string link = dir.File("sim-line");
    const std::string state = dir.File("state.json");
    SimProcess sim({"--link", link, "--state", state, "--esn", "0x1A2B3C4D", "--boot", "forced"});
    ASSERT_EQ(sim.ReadLine(10s), "ready " + link);
    {
        test::HostLine host(link);
        EXPECT_EQ(host.Exchange(test::Subsystem(0xFF84), true)[4], 3);
    }
    EXPECT_NE(test::ReadFile(state).find("1A2B3C4D"), std::string::npos);
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.WaitExit(10s), 0);
}

TEST(SimProgramTest, RefusesBadOptions) {
    test::TempDir dir;
    const std::string link = dir.File("sim-line");
    const std::vector<std::vector<std::string>> cases = {
        {"--link", link, "--spc", "12345"},
        {"--link", link, "--esn", "123456789"},
        {"--link", link, "--generation", "future"},
        {"--link", link, "--error-response", "26:99"},
        {"--link", link, "--nak", "6:0"},
        {"--link", link, "--bad-fcs-rate", "1.5"},
        {"--spc", "123456"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        SimProcess sim(args);
        EXPECT_EQ(sim.ReadLine(10s), "");
        const int status = sim.WaitExit(10s);
        EXPECT_NE(status, 0);
        EXPECT_NE(status, -1);
    }
}

}  // namespace
}  // namespace pst
