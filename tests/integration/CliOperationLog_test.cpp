// What a run of mv215pst-cli leaves in its home folder's logs, and what it says about them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "logging/SafeFormat.h"
#include "support/CliRun.h"
#include "support/LockedTerminal.h"
#include "support/LogLines.h"
#include "support/TempDir.h"

namespace pst {
namespace {

namespace fs = std::filesystem;
using test::RunCli;

constexpr const char* kSpc = "123456";

// Every line of the operation logs of a home folder, without its time stamp.
std::vector<std::string> OperationLog(const std::string& home) {
    std::vector<std::string> lines;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home + "/log", ec)) {
        if (!entry.path().filename().string().starts_with("Opr")) continue;
        for (const auto& line : test::CrLfLines(test::ReadFile(entry.path().string())))
            lines.push_back(line.substr(std::min<size_t>(11, line.size())));
    }
    return lines;
}

size_t Lines(const std::vector<std::string>& log, const std::string& part) {
    size_t count = 0;
    for (const auto& line : log) count += line.find(part) != std::string::npos;
    return count;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class CliOperationLogTest : public ::testing::Test {
protected:
    std::string Home() const { return dir.File("home"); }
    test::TempDir dir;
};

// Two runs on one home folder: each names itself, its port and its terminal, every line of it
// carries its tag, the SPC refusal is there once and the SPC itself is not.
TEST_F(CliOperationLogTest, EachRunNamesItsCommandPortAndTerminal) {
    test::LockedTerminal terminal(dir.File("terminal"), dir.File("terminal.json"), kSpc);
    const std::string esn = SafeFormat("%08x", {terminal.State().esn});
    const std::string out = dir.File("nam.hcp");
    const auto refused = RunCli({"--home", Home(), "--port", terminal.Link(), "params", "read",
                                 "--page", "nam", "--out", out, "--spc", "654321"});
    ASSERT_EQ(refused.exit, 5) << refused.output;
    const auto read = RunCli({"--home", Home(), "--port", terminal.Link(), "params", "read",
                              "--page", "nam", "--out", out, "--spc", kSpc});
    ASSERT_EQ(read.exit, 0) << read.output;

    const auto log = OperationLog(Home());
    const std::string started = "mv215pst-cli params read started on port " + terminal.Link();
    EXPECT_EQ(Lines(log, started), 2u);
    EXPECT_EQ(Lines(log, "terminal ESN " + esn + " on port " + terminal.Link()), 2u);
    EXPECT_EQ(Lines(log, "(code "), 1u);  // the refused SPC
    EXPECT_EQ(Lines(log, "Read NAM 1 and NAM 2 and the current NAM from the terminal into " + out),
              1u);
    EXPECT_EQ(Lines(log, "654321") + Lines(log, kSpc), 0u);
    // Every line belongs to one run, and each run's lines after the ESN carry it.
    std::vector<std::string> tags;
    for (const auto& line : log) {
        ASSERT_TRUE(line.starts_with("mv215pst-cli[")) << line;
        const std::string tag = line.substr(0, line.find(']') + 1);
        if (line.find(started) != std::string::npos) tags.push_back(tag);
    }
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_NE(tags[0], tags[1]);
    EXPECT_GT(Lines(log, tags[1] + " ESN " + esn + " "), 1u);
}

// The names of the files of the home's log folder that begin with `prefix`.
std::vector<std::string> LogFiles(const std::string& home, const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home + "/log", ec))
        if (entry.path().filename().string().starts_with(prefix))
            names.push_back(entry.path().string());
    return names;
}

// A script that polls after a failure cannot rotate the failure's trace out: it is kept apart
// from the ordinary traces, under a name that says so, and the failure names it.
TEST_F(CliOperationLogTest, AFailedRunsTraceOutlivesTheOrdinaryTraces) {
    test::LockedTerminal terminal(dir.File("terminal"), dir.File("terminal.json"), kSpc);
    fs::create_directories(Home());
    constexpr size_t kKept = 2;
    test::WriteFile(Home() + "/ToolCfg.ini", "[LOGGERS]\nRACE_LOG_FILTER=3\nMAX_TRACE_LOG_NUM=" +
                                                 std::to_string(kKept) + "\n");
    const std::vector<std::string> on = {"--home", Home(), "--port", terminal.Link()};
    auto args = on;
    args.insert(args.end(), {"params", "read", "--page", "nam", "--out", dir.File("nam.hcp"),
                             "--spc", "654321"});
    const auto failed = RunCli(args);
    ASSERT_EQ(failed.exit, 5) << failed.output;
    const auto kept = LogFiles(Home(), "FailedTrace");
    ASSERT_EQ(kept.size(), 1u) << failed.output;
    EXPECT_NE(failed.output.find("The trace of this run is kept in " + kept[0] + "."),
              std::string::npos)
        << failed.output;
    EXPECT_EQ(Lines(OperationLog(Home()), "the trace of this failed run is kept in " + kept[0]),
              1u);

    for (size_t i = 0; i < kKept + 2; ++i) {
        auto info = on;
        info.push_back("info");
        const auto run = RunCli(info);
        ASSERT_EQ(run.exit, 0) << run.output;
        EXPECT_EQ(run.output.find("trace"), std::string::npos) << run.output;
    }
    EXPECT_EQ(LogFiles(Home(), "FailedTrace"), kept);
    EXPECT_NE(test::ReadFile(kept[0]).find("Send"), std::string::npos);
    // The ordinary ones went on rotating.
    EXPECT_EQ(LogFiles(Home(), "Trace").size(), kKept);
}

// A log folder that cannot be used is one warning line; the command goes on.
TEST_F(CliOperationLogTest, UnusableLogFolderIsOneWarning) {
    fs::create_directories(Home());
    test::WriteFile(dir.File("a-file"), "not a folder");
    test::WriteFile(Home() + "/ToolCfg.ini", "[LOGGERS]\nLOG_DIR=" + dir.File("a-file") + "\n");
    const auto run =
        RunCli({"--home", Home(), "--port", dir.File("no-port"), "--timeout", "1", "info"});
    EXPECT_EQ(run.exit, 3) << run.output;
    EXPECT_NE(run.output.find("the port " + dir.File("no-port") + " cannot be opened"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(Count(run.output, "warning:"), 1u) << run.output;
    EXPECT_NE(run.output.find(dir.File("a-file") + ": is a file"), std::string::npos) << run.output;
    EXPECT_EQ(test::ReadFile(dir.File("a-file")), "not a folder");
}

// A home folder that cannot be made is an error that names it, and nothing runs without it.
TEST_F(CliOperationLogTest, HomeFolderThatCannotBeMadeIsAnError) {
    test::WriteFile(dir.File("a-file"), "not a folder");
    const std::string home = dir.File("a-file") + "/home";
    const auto run = RunCli({"--home", home, "--port", dir.File("no-port"), "info"});
    EXPECT_EQ(run.exit, 1) << run.output;
    EXPECT_NE(run.output.find("error: " + home), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("--home"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace pst
