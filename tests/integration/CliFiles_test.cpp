// The files mv215pst-cli writes and reads: what they hold, "-" for standard input and output,
// who may read them and what a link in their place gets.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "CoreCode/platform/UniqueFd.h"
#include "servpara/PrlFile.h"
#include "support/CliRun.h"
#include "support/LockedTerminal.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using test::ChildOutput;
using test::ChildProcess;
using test::CliInput;
using test::CliRun;

using namespace std::chrono_literals;

constexpr const char* kSpc = "123456";

class CliFilesTest : public ::testing::Test {
protected:
    CliFilesTest() : terminal(dir.File("terminal"), dir.File("terminal.json"), kSpc) {}

    std::vector<std::string> Args(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--home", dir.File("home"), "--port", terminal.Link()});
        return args;
    }
    CliRun Cli(std::vector<std::string> args, const CliInput& given = {}) const {
        return test::RunCli(Args(std::move(args)), given);
    }
    // Standard output alone, as a pipe into another program sees it.
    CliRun OutputOf(std::vector<std::string> args, const CliInput& given = {}) const {
        ChildProcess cli(test::BuiltProgram("mv215pst-cli"), Args(std::move(args)),
                         ChildOutput::StandardOnly(), given);
        const int exit = cli.WaitExit(60s);
        return {exit, cli.Output()};
    }
    static std::string Prl() {
        std::vector<uint8_t> prl(300, 0x5A);
        const uint16_t crc = Crc16Genibus(prl);
        prl.push_back(static_cast<uint8_t>(crc >> 8));
        prl.push_back(static_cast<uint8_t>(crc));
        return {prl.begin(), prl.end()};
    }

    test::TempDir dir;
    test::LockedTerminal terminal;
};

// A file read from one terminal holds that terminal's keys alone, whatever the file held before.
TEST_F(CliFilesTest, AReadFileHoldsOnlyWhatWasRead) {
    const std::string otherTerminal =
        "[SERVICE_PARA]\nCURR_NAM=1\nMIP_MODE=2\nSCI=7\n[NAM_0]\nAOC=9\n[NAM_1]\nAOC=8\n"
        "[NOTES]\nkept=no\n";
    struct Case {
        std::vector<std::string> read;
        std::vector<std::string> sections;  // what the file holds afterwards
        std::vector<std::string> absent;    // what it must not hold
    };
    const Case cases[] = {
        {{"--page", "nam", "--nam", "1"}, {"[NAM_0]"}, {"[NAM_1]", "MIP_MODE", "SCI=", "[NOTES]"}},
        {{"--page", "mip"}, {"MIP_MODE"}, {"[NAM_0]", "[NAM_1]", "SCI=", "CURR_NAM", "[NOTES]"}},
        {{"--page", "others"}, {"SCI="}, {"[NAM_0]", "MIP_MODE", "CURR_NAM", "[NOTES]"}},
    };
    const std::string file = dir.File("mixed.hcp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read[1]);
        test::WriteFile(file, otherTerminal);
        std::vector<std::string> args = {"params", "read", "--out", file, "--spc", kSpc};
        args.insert(args.end(), c.read.begin(), c.read.end());
        const CliRun run = Cli(args);
        ASSERT_EQ(run.exit, 0) << run.output;
        const std::string text = test::ReadFile(file);
        for (const auto& present : c.sections)
            EXPECT_NE(text.find(present), std::string::npos) << text;
        for (const auto& absent : c.absent) EXPECT_EQ(text.find(absent), std::string::npos) << text;
    }
}

// "-" is standard input or output for every option that names a file.
TEST_F(CliFilesTest, DashIsStandardInputAndOutputForEveryFileOption) {
    const CliInput withSpc{{}, {{"MV215_SPC", kSpc}}};

    CliRun run = Cli({"prl", "write", "--in", "-"}, {Prl(), {{"MV215_SPC", kSpc}}});
    ASSERT_EQ(run.exit, 0) << run.output;
    EXPECT_NE(run.output.find("from standard input"), std::string::npos) << run.output;
    const auto held = terminal.State().prl.data;
    EXPECT_EQ(std::string(held.begin(), held.end()), Prl());
    const CliRun prl = OutputOf({"prl", "read", "--out", "-"}, withSpc);
    ASSERT_EQ(prl.exit, 0) << prl.output;
    EXPECT_EQ(prl.output, Prl());
    // The SPC would have to share standard input with the file.
    run = Cli({"prl", "write", "--in", "-"}, {Prl(), {{"MV215_SPC", ""}}});
    EXPECT_EQ(run.exit, 2) << run.output;

    const CliRun hcp = OutputOf({"params", "read", "--page", "others", "--out", "-"}, withSpc);
    ASSERT_EQ(hcp.exit, 0) << hcp.output;
    EXPECT_NE(hcp.output.find("[SERVICE_PARA]"), std::string::npos) << hcp.output;

    const CliRun image = OutputOf(
        {"image", "make", "--hw", "MV215_HW_A", "--version", "V1", "--data", "-", "--out", "-"},
        {std::string(5000, 'd'), {}});
    ASSERT_EQ(image.exit, 0) << image.output;
    ASSERT_GT(image.output.size(), 5000u);
    const CliRun verify = OutputOf({"--json", "image", "verify", "-"}, {image.output, {}});
    EXPECT_EQ(verify.exit, 0) << verify.output;
    EXPECT_TRUE(nlohmann::json::parse(verify.output)["ok"].get<bool>()) << verify.output;
    const CliRun info = OutputOf({"--json", "image", "info", "-"}, {image.output, {}});
    ASSERT_EQ(info.exit, 0) << info.output;
    EXPECT_EQ(nlohmann::json::parse(info.output)["data_length"], 5000);
    // Nothing named "-" was made anywhere.
    EXPECT_FALSE(std::filesystem::exists("-"));
}

// Image data from a stream without end is read only up to the longest an image takes.
TEST_F(CliFilesTest, ImageDataFromAnEndlessStreamStopsAtTheLimit) {
    const std::string out = dir.File("endless.bin");
    std::string line = test::BuiltProgram("mv215pst-cli");
    for (const std::string& arg :
         {std::string("--home"), dir.File("home"), std::string("image"), std::string("make"),
          std::string("--hw"), std::string("H"), std::string("--version"), std::string("V"),
          std::string("--data"), std::string("-"), std::string("--out"), out})
        line += " '" + arg + "'";
    ChildProcess shell("/bin/bash", {"-c", line + " < /dev/zero"});
    EXPECT_EQ(shell.WaitExit(60s), 1) << shell.Output();
    EXPECT_NE(shell.Output().find("data longer than"), std::string::npos) << shell.Output();
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Where standard output cannot take a file, "-" is refused before anything is asked.
TEST_F(CliFilesTest, DashIsRefusedWhereStandardOutputCannotTakeTheFile) {
    const CliInput withSpc{{}, {{"MV215_SPC", kSpc}}};
    const std::vector<std::string> makeImage = {"image", "make",   "--hw", "H",     "--version",
                                                "V",     "--data", "-",    "--out", "-"};
    // Under --json standard output carries the result.
    for (const auto& args :
         {std::vector<std::string>{"--json", "prl", "read", "--out", "-"},
          std::vector<std::string>{"--json", "params", "read", "--page", "nam", "--out", "-"}}) {
        SCOPED_TRACE(args[2]);
        const CliRun run = OutputOf(args, withSpc);
        EXPECT_EQ(run.exit, 2) << run.output;
        EXPECT_EQ(nlohmann::json::parse(run.output)["type"], "error") << run.output;
    }
    // Binary data is not drawn on a terminal screen.
    for (const auto& args : {std::vector<std::string>{"prl", "read", "--out", "-"}, makeImage}) {
        SCOPED_TRACE(args[0]);
        ChildProcess cli(test::BuiltProgram("mv215pst-cli"), Args(args), ChildOutput::Terminal(),
                         withSpc);
        EXPECT_EQ(cli.WaitExit(60s), 2) << cli.Output();
        EXPECT_NE(cli.Output().find("terminal screen"), std::string::npos) << cli.Output();
    }
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The umask of this process and the programs it starts, for one scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_old;
};

std::string TodaysOperationLog() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char name[32];
    std::strftime(name, sizeof name, "Opr%Y%m%d.log", &tm);
    return name;
}

// Every file the tool writes is the user's alone, whatever the umask lets through.
TEST_F(CliFilesTest, EveryFileWrittenIsPrivateWhateverTheUmask) {
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        const ScopedUmask umask(mask);
        const test::TempDir out;
        const std::string home = out.File("home");
        auto cli = [&](std::vector<std::string> args) {
            args.insert(args.begin(), {"--home", home, "--port", terminal.Link()});
            return test::RunCli(std::move(args), {{}, {{"MV215_SPC", kSpc}}});
        };
        ASSERT_EQ(cli({"params", "read", "--page", "nam", "--out", out.File("nam.hcp")}).exit, 0);
        test::WriteFile(out.File("in.prl"), Prl());
        ASSERT_EQ(cli({"prl", "write", "--in", out.File("in.prl")}).exit, 0);
        ASSERT_EQ(cli({"prl", "read", "--out", out.File("out.prl")}).exit, 0);
        test::WriteFile(out.File("raw.bin"), std::string(300, 'r'));
        ASSERT_EQ(cli({"image", "make", "--hw", "H", "--version", "V", "--data",
                       out.File("raw.bin"), "--out", out.File("amss.bin")})
                      .exit,
                  0);
        ASSERT_EQ(cli({"station", "report"}).exit, 0);
        EXPECT_EQ(ModeOf(home), 0700u);
        EXPECT_EQ(ModeOf(home + "/log"), 0700u);
        // A report only reads: it makes no records file.
        EXPECT_FALSE(std::filesystem::exists(home + "/results.db"));
        std::vector<std::string> written = {home + "/log/" + TodaysOperationLog(),
                                            out.File("nam.hcp"), out.File("out.prl"),
                                            out.File("amss.bin")};
        for (const auto& entry : std::filesystem::directory_iterator(home + "/log"))
            if (entry.path().filename().string().starts_with("Trace"))
                written.push_back(entry.path().string());
        EXPECT_GT(written.size(), 4u) << "no trace was written";
        for (const auto& file : written) EXPECT_EQ(ModeOf(file), 0600u) << file;
    }
}

// A link planted where the tool writes gets nothing through it: an output replaces the link,
// and a log is not appended to through one.
TEST_F(CliFilesTest, ALinkInTheWayGetsNothingThroughIt) {
    const std::string victim = dir.File("victim");
    test::WriteFile(victim, "keep");
    const std::string home = dir.File("home");
    ASSERT_EQ(Cli({"info"}).exit, 0);  // the home folder and its log folder
    const std::string log = home + "/log/" + TodaysOperationLog();
    std::filesystem::remove(log);
    std::filesystem::create_symlink(victim, log);
    test::WriteFile(dir.File("raw.bin"), std::string(300, 'r'));
    const std::string image = dir.File("amss.bin"), hcp = dir.File("nam.hcp");
    std::filesystem::create_symlink(victim, image);
    std::filesystem::create_symlink(victim, hcp);
    CliRun run = Cli({"image", "make", "--hw", "H", "--version", "V", "--data", dir.File("raw.bin"),
                      "--out", image});
    EXPECT_EQ(run.exit, 0) << run.output;
    run = Cli({"params", "read", "--page", "others", "--out", hcp, "--spc", kSpc});
    EXPECT_EQ(run.exit, 0) << run.output;
    EXPECT_NE(run.output.find("nothing is logged"), std::string::npos) << run.output;
    EXPECT_EQ(test::ReadFile(victim), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(log));
    EXPECT_FALSE(std::filesystem::is_symlink(image));
    EXPECT_FALSE(std::filesystem::is_symlink(hcp));
}

// The soft and hard core-file limits the kernel holds for a process, as its limits show them.
std::string CoreLimitsOf(pid_t pid) {
    std::istringstream limits(test::ReadFile("/proc/" + std::to_string(pid) + "/limits"));
    for (std::string line; std::getline(limits, line);) {
        if (!line.starts_with("Max core file size")) continue;
        std::istringstream fields(line.substr(std::strlen("Max core file size")));
        std::string soft, hard;
        fields >> soft >> hard;
        return soft + " " + hard;
    }
    return {};
}

// A run that holds the SPC and the A-KEY leaves no core dump while it waits for the terminal.
TEST_F(CliFilesTest, ARunHoldingSecretsLeavesNoCoreDump) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const UniqueFd masterEnd(master), slaveEnd(slave);
    char device[64] = {};
    ASSERT_EQ(::ttyname_r(slave, device, sizeof device), 0);
    // The programs it starts would be allowed core dumps as large as the system lets them.
    rlimit core{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
    const rlimit before = core;
    core.rlim_cur = core.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &core), 0);
    struct Restore {
        rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_CORE, &limit); }
    } restore{before};
    struct Case {
        std::vector<std::string> args;
        CliInput given;
    };
    const Case cases[] = {
        {{"akey", "write", "--spc", kSpc, "--dec", "12345678901234567890"}, {}},
        {{"mru", "clear"}, {{}, {{"MV215_SPC", kSpc}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = {"--home", dir.File("home"), "--port",
                                         device,   "--timeout",      "60"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ChildProcess cli(test::BuiltProgram("mv215pst-cli"), args, {}, c.given);
        // Once the run asks the terminal, it holds the secrets.
        pollfd asked{master, POLLIN, 0};
        ASSERT_EQ(::poll(&asked, 1, 30000), 1);
        EXPECT_EQ(CoreLimitsOf(cli.Pid()), "0 0");
        char drain[512];
        while (::read(master, drain, sizeof drain) > 0 && ::poll(&asked, 1, 0) == 1) {
        }
    }
}

TEST_F(CliFilesTest, APasswordInTheConnectionStringIsRefused) {
    for (const std::string url : {"postgresql://line:secret@db1/records",
                                  "postgres://db1/records?sslmode=require&password=secret"}) {
        SCOPED_TRACE(url);
        const CliRun run = Cli({"station", "report", "--results", url});
        EXPECT_EQ(run.exit, 2) << run.output;
        for (const char* named : {"PGPASSFILE", "~/.pgpass", "PGPASSWORD"})
            EXPECT_NE(run.output.find(named), std::string::npos) << run.output;
    }
}

}  // namespace
}  // namespace pst
