// mv215pst-cli's streams end as Unix tools' do: when the reader goes away, at Ctrl-C, after
// --count or --until, and a closed standard output is a failure.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/SimServer.h"
#include "support/CliRun.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using namespace std::chrono_literals;

class CliStreamsTest : public ::testing::Test {
protected:
    CliStreamsTest() {
        sim::SimOptions o;
        o.statePath = dir.File("terminal.json");
        server = std::make_unique<sim::SimServer>(std::move(o));
        server->Start(dir.File("line"));
    }
    ~CliStreamsTest() override { server->Stop(); }

    std::vector<std::string> Args(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--home", dir.File("home"), "--port", dir.File("line")});
        return args;
    }
    // The command run by bash, its standard output into `pipe`; the exit status is the
    // command's own (pipefail), -1 when the pipeline did not end.
    int Piped(const std::vector<std::string>& args, const std::string& pipe) const {
        std::string line = test::BuiltProgram("mv215pst-cli");
        for (const auto& arg : Args(args)) line += " '" + arg + "'";
        test::ChildProcess shell("/bin/bash", {"-c", "set -o pipefail; " + line + " | " + pipe});
        return shell.WaitExit(60s);
    }

    test::TempDir dir;
    std::unique_ptr<sim::SimServer> server;
};

// A reader that goes away ends the monitor with exit status 1, as it would end any tool.
TEST_F(CliStreamsTest, AMonitorWhoseReaderWentAwayEnds) {
    EXPECT_EQ(Piped({"monitor", "--json"}, "head -n1 >/dev/null"), 1);
    EXPECT_EQ(Piped({"monitor"}, "head -n1 >/dev/null"), 1);
}

TEST_F(CliStreamsTest, AMonitorEndsAtCountUntilOrCtrlC) {
    test::CliRun run = test::RunCli(Args({"monitor", "--json", "--count", "1"}), {}, 60s);
    EXPECT_EQ(run.exit, 0) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;

    run = test::RunCli(Args({"monitor", "--json", "--until", "application"}), {}, 60s);
    EXPECT_EQ(run.exit, 0) << run.output;
    EXPECT_NE(run.output.find("\"state\":\"application\""), std::string::npos) << run.output;

    test::CliProcess monitor(Args({"monitor"}));
    ASSERT_TRUE(monitor.WaitForOutput("identity", 30s)) << monitor.Output();
    monitor.Signal(SIGINT);
    EXPECT_EQ(monitor.WaitExit(30s), 130) << monitor.Output();

    run = test::RunCli(
        {"--home", dir.File("home"), "--port", dir.File("none"), "--timeout", "1", "monitor"}, {},
        60s);
    EXPECT_EQ(run.exit, 3) << run.output;
}

// Output that cannot be written is a failure, not a success nobody saw.
TEST_F(CliStreamsTest, AClosedStandardOutputIsAFailure) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info"}, std::vector<std::string>{"--json", "info"}}) {
        SCOPED_TRACE(args.front());
        std::string line = test::BuiltProgram("mv215pst-cli");
        for (const auto& arg : Args(args)) line += " '" + arg + "'";
        test::ChildProcess shell("/bin/bash", {"-c", line + " >&-"});
        EXPECT_EQ(shell.WaitExit(60s), 1) << shell.Output();
    }
}

// A terminal that cannot redraw a line (TERM=dumb) gets plain progress lines, no cursor codes.
TEST_F(CliStreamsTest, ADumbTerminalGetsNoCursorCodes) {
    test::ChildProcess cli(test::BuiltProgram("mv215pst-cli"), Args({"monitor", "--count", "1"}),
                           test::ChildOutput::Terminal(), {{}, {{"TERM", "dumb"}}});
    EXPECT_EQ(cli.WaitExit(60s), 0) << cli.Output();
    EXPECT_EQ(cli.Output().find('\x1b'), std::string::npos) << cli.Output();
}

}  // namespace
}  // namespace pst
