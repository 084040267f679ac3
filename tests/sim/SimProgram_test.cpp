/*
 * Runs the built program as a child process and judges it by its output line, its exit status, its
 * state file and its answers on the line. A good start prints "ready" and the link's path, and
 * SIGTERM then ends it with status 0; bad options end it with another status and no output line.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "HostLine.h"
#include "SimPackets.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using namespace std::chrono_literals;

// The built program, its standard output on a pipe.
class SimProcess : public test::ChildProcess {
public:
    explicit SimProcess(std::vector<std::string> args)
        : ChildProcess(test::BuiltProgram("mv215pst-sim"), std::move(args),
                       test::ChildOutput::StandardOnly()) {}
};

TEST(SimProgramTest, ServesUntilSigterm) {
    test::TempDir dir;
    const std::string link = dir.File("sim-line");
    const std::string state = dir.File("state.json");
    SimProcess sim({"--link", link, "--state", state, "--esn", "0x1A2B3C4D", "--boot", "forced"});
    // Waiting for this line keeps the host from opening the link before it is there.
    ASSERT_EQ(sim.ReadLine(10s), "ready " + link);
    {
        test::HostLine host(link);
        // Byte 4 of the answer is the mode, 3 after the forced boot.
        EXPECT_EQ(host.Exchange(test::Subsystem(0xFF84), true)[4], 3);
    }
    EXPECT_NE(test::ReadFile(state).find("1A2B3C4D"), std::string::npos);
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.WaitExit(10s), 0);
}

TEST(SimProgramTest, RefusesBadOptions) {
    test::TempDir dir;
    const std::string link = dir.File("sim-line");
    // The last case lacks --link, which the program cannot do without.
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
