// The service parameter commands of mv215pst-cli against the virtual terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CoreCode/platform/UniqueFd.h"
#include "servpara/PrlFile.h"
#include "sim/FactoryNv.h"
#include "sim/SimServer.h"
#include "support/CliRun.h"
#include "support/LockedTerminal.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using test::CliRun;
using test::RunCli;

using namespace std::chrono_literals;

constexpr const char* kSpc = "123456";

// A terminal locked with kSpc, its files named after it in the test's folder.
class Terminal : public test::LockedTerminal {
public:
    Terminal(const test::TempDir& dir, const std::string& name, sim::FaultOptions faults = {},
             const Adjust& adjust = {})
        : LockedTerminal(dir.File(name), dir.File(name + ".json"), kSpc, std::move(faults),
                         adjust) {}
};

class ServParaCliTest : public ::testing::Test {
protected:
    CliRun Cli(const Terminal& terminal, std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", dir.File("home"), "--port", terminal.Link()});
        return RunCli(std::move(args));
    }
    static sim::NvData Item(const sim::TerminalState& state, uint16_t item, int index = -1) {
        return state.nv.Items().at({item, index});
    }

    test::TempDir dir;
};

TEST_F(ServParaCliTest, PagesGoFromOneTerminalToAnotherUnchanged) {
    // The first terminal differs from the factory in an item of each page.
    Terminal first(dir, "first", {}, [](sim::TerminalState& s) {
        sim::NvData channels{};
        channels[0] = 1;  // NAM 2
        channels[1] = 0x10;
        channels[3] = 0x20;
        s.nv.Put({20, 1}, channels);
        sim::NvData rra{};
        rra[0] = 42;
        s.nv.Put({462, -1}, rra);
        sim::NvData sci{};
        sci[0] = 6;
        s.nv.Put({5, -1}, sci);
    });
    Terminal second(dir, "second");
    for (const std::string page : {"nam", "mip", "others"}) {
        SCOPED_TRACE(page);
        const std::string saved = dir.File(page + ".hcp"), back = dir.File(page + "-back.hcp");
        const CliRun read =
            Cli(first, {"params", "read", "--page", page, "--out", saved, "--spc", kSpc});
        ASSERT_EQ(read.exit, 0) << read.output;
        EXPECT_NE(read.output.find("Read "), std::string::npos) << read.output;
        const CliRun write =
            Cli(second, {"params", "write", "--page", page, "--in", saved, "--spc", kSpc});
        ASSERT_EQ(write.exit, 0) << write.output;
        EXPECT_NE(write.output.find("Wrote "), std::string::npos) << write.output;
        ASSERT_EQ(
            Cli(second, {"params", "read", "--page", page, "--out", back, "--spc", kSpc}).exit, 0);
        EXPECT_EQ(test::ReadFile(back), test::ReadFile(saved));
    }
    const auto now = second.State();
    EXPECT_EQ(Item(now, 20, 1), Item(first.State(), 20, 1));
    EXPECT_EQ(Item(now, 462)[0], 42);
    EXPECT_EQ(Item(now, 5)[0], 6);
}

TEST_F(ServParaCliTest, OneNamAlone) {
    Terminal terminal(dir, "terminal");
    const std::string file = dir.File("nam2.hcp");
    ASSERT_EQ(Cli(terminal,
                  {"params", "read", "--page", "nam", "--nam", "2", "--out", file, "--spc", kSpc})
                  .exit,
              0);
    const std::string text = test::ReadFile(file);
    EXPECT_NE(text.find("[NAM_1]"), std::string::npos);
    EXPECT_EQ(text.find("[NAM_0]"), std::string::npos);  // NAM 1 was not read
    // Without a section for NAM 1 in the file, NAM 1 is not written.
    EXPECT_EQ(Cli(terminal,
                  {"params", "write", "--page", "nam", "--nam", "1", "--in", file, "--spc", kSpc})
                  .exit,
              1);
}

TEST_F(ServParaCliTest, AKeyPrlAndMru) {
    Terminal terminal(dir, "terminal");
    CliRun run = Cli(terminal, {"akey", "write", "--hex", "0123456789abcdef", "--spc", kSpc});
    ASSERT_EQ(run.exit, 0) << run.output;
    const auto akey = Item(terminal.State(), 25, 0);
    EXPECT_EQ(akey[1], 0xEF);
    EXPECT_EQ(akey[8], 0x01);

    std::vector<uint8_t> prl(500, 0x3C);
    const uint16_t crc = Crc16Genibus(prl);
    prl.push_back(static_cast<uint8_t>(crc >> 8));
    prl.push_back(static_cast<uint8_t>(crc));
    test::WriteFile(dir.File("in.prl"), std::string(prl.begin(), prl.end()));
    run = Cli(terminal, {"prl", "write", "--in", dir.File("in.prl"), "--spc", kSpc});
    ASSERT_EQ(run.exit, 0) << run.output;
    run = Cli(terminal, {"prl", "read", "--out", dir.File("out.prl"), "--spc", kSpc});
    ASSERT_EQ(run.exit, 0) << run.output;
    EXPECT_EQ(test::ReadFile(dir.File("out.prl")), test::ReadFile(dir.File("in.prl")));

    run = Cli(terminal, {"mru", "clear", "--spc", kSpc});
    ASSERT_EQ(run.exit, 0) << run.output;
    EXPECT_NE(run.output.find("The MRU table was cleared."), std::string::npos) << run.output;
}

TEST_F(ServParaCliTest, RefusalsGiveTheirCodeAndText) {
    Terminal terminal(dir, "terminal");
    test::WriteFile(dir.File("bad.prl"), "abcd");
    test::WriteFile(dir.File("bad.hcp"), "[SERVICE_PARA]\nCURR_NAM=7\n[NAM_0]\nAOC=x\n");
    const std::string out = dir.File("out.hcp");
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string text;
    };
    const Case cases[] = {
        {{"params", "read", "--page", "nam", "--out", out}, 2, "(code 21114)"},
        {{"params", "read", "--page", "nam", "--out", out, "--spc", "12345"}, 2, "(code 21116)"},
        {{"params", "read", "--page", "nam", "--out", out, "--spc", "12a456"}, 2, "(code 21116)"},
        {{"params", "read", "--page", "nam", "--out", dir.File("x.txt"), "--spc", kSpc},
         2,
         "(code 21090)"},
        {{"params", "read", "--page", "nam", "--out", out, "--spc", "654321"}, 5, "(code 1003)"},
        {{"akey", "write", "--dec", "18446744073709551616", "--spc", kSpc}, 2, "(code 21100)"},
        {{"akey", "write", "--dec", "12345678901234567890", "--spc", "654321"}, 5, "(code 21116)"},
        {{"prl", "write", "--in", dir.File("bad.prl"), "--spc", kSpc}, 1, "(code 25003)"},
        {{"prl", "write", "--in", dir.File("none.prl"), "--spc", kSpc}, 1, "(code 20017)"},
        {{"prl", "read", "--out", dir.File("x.prl"), "--spc", kSpc}, 5, "result code 18"},
        {{"params", "write", "--page", "nam", "--in", dir.File("bad.hcp"), "--spc", kSpc},
         1,
         "SERVICE_PARA/CURR_NAM"},
        {{"params", "write", "--page", "mip", "--in", dir.File("bad.hcp"), "--spc", kSpc},
         1,
         "no MIP settings"},
    };
    const auto before = terminal.State();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
        const CliRun run = Cli(terminal, c.args);
        EXPECT_EQ(run.exit, c.exit) << run.output;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
    }
    EXPECT_EQ(terminal.State().nv, before.nv);  // nothing was written
}

TEST_F(ServParaCliTest, ATerminalThatDoesNotAnswer) {
    sim::FaultOptions silent;
    silent.dropRate = 1.0;
    Terminal terminal(dir, "terminal", silent);
    const CliRun run = Cli(terminal, {"mru", "clear", "--spc", kSpc});
    EXPECT_EQ(run.exit, 4) << run.output;
    EXPECT_NE(run.output.find("does not answer"), std::string::npos) << run.output;
}

TEST_F(ServParaCliTest, ShowDecodesTheKeys) {
    test::WriteFile(dir.File("p.hcp"),
                    "[SERVICE_PARA]\nCURR_NAM=1\nMIP_HA_SPI=43794\nMIP_HOME=3232235521\n"
                    "EMERGENCY_CODES=|110||112|\n[NAM_1]\nPREF_MODE=10\n"
                    "HOME_SID_NID_LIST=|1|2|3||5|6|\n");
    CliRun run =
        RunCli({"--home", dir.File("home"), "params", "show", dir.File("p.hcp"), "--json"});
    ASSERT_EQ(run.exit, 0) << run.output;
    const auto shown = nlohmann::json::parse(run.output);
    EXPECT_EQ(shown["SERVICE_PARA"]["CURR_NAM"]["name"], "NAM2");
    EXPECT_EQ(shown["SERVICE_PARA"]["MIP_HA_SPI"], "ab12");
    EXPECT_EQ(shown["SERVICE_PARA"]["MIP_HOME"], "192.168.0.1");
    EXPECT_EQ(shown["SERVICE_PARA"]["EMERGENCY_CODES"], nlohmann::json({"110", "112"}));
    EXPECT_EQ(shown["NAM_1"]["PREF_MODE"]["name"], "Evdo Only");
    EXPECT_EQ(shown["NAM_1"]["HOME_SID_NID_LIST"],
              nlohmann::json::parse(R"([{"sid":1,"nid":2},{"sid":5,"nid":6}])"));

    test::WriteFile(dir.File("odd.hcp"), "[SERVICE_PARA]\nSCI=seven\n");
    run = RunCli({"--home", dir.File("home"), "params", "show", dir.File("odd.hcp")});
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.output.find("SCI = seven (not valid)"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace pst
