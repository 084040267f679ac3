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
#include "support/FileChangeWatch.h"
#include "support/LockedTerminal.h"
#include "support/PartialMipFile.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using test::CliInput;
using test::CliRun;
using test::RunCli;

using namespace std::chrono_literals;

// Runs mv215pst-cli against simulated terminals and checks three things: the exit code, the text
// it prints, and the NV items the terminal holds afterwards. A test builds its terminals and input
// files in its own temporary folder, passes the command through the fixture, then compares
// snapshots of the terminal's state. Since the terminals are locked with this SPC, 654321 serves
// as the well-formed but wrong one. Across the tests exit 1 stands for a file that cannot be used,
// 2 for bad arguments, 4 for a terminal without an answer, 5 for a refusal at the terminal and 130
// for Ctrl-C.
constexpr const char* kSpc = "123456";

// A terminal locked with kSpc, its files named after it in the test's folder.
class Terminal : public test::LockedTerminal {
public:
    Terminal(const test::TempDir& dir, const std::string& name, sim::FaultOptions faults = {},
             const Adjust& adjust = {}, const Tune& tune = {})
        : LockedTerminal(dir.File(name), dir.File(name + ".json"), kSpc, std::move(faults), adjust,
                         tune) {}
};

// GoogleTest builds a new fixture for each test, so files, terminals and the program's home folder
// do not carry over from one test to the next.
class ServParaCliTest : public ::testing::Test {
protected:
    // Puts the options common to all commands before the command's own words. The arguments are
    // taken by value because they are changed here. Tests of "params show" call RunCli directly
    // instead, as that command needs no port.
    CliRun Cli(const Terminal& terminal, std::vector<std::string> args,
               const CliInput& given = {}) {
        args.insert(args.begin(), {"--home", dir.File("home"), "--port", terminal.Link()});
        return RunCli(std::move(args), given);
    }
    // Index -1 is the key of an item that is not kept per NAM, while 0 and 1 stand for NAM 1 and
    // NAM 2. A missing item makes at() throw, so it cannot pass for one filled with zeros. The
    // data is returned as a copy, which lets callers pass a temporary State().
    static sim::NvData Item(const sim::TerminalState& state, uint16_t item, int index = -1) {
        return state.nv.Items().at({item, index});
    }

    // Terminals are locals of the test bodies, so they are gone before this folder is, and their
    // links and state files stay in place while they run.
    test::TempDir dir;
};

// Reads each page from the first terminal, writes it to the second and reads it back from there.
// Equal files alone would not prove enough: an item left out by both reads would go unnoticed, so
// the changed items are also compared in the terminals' own state.
TEST_F(ServParaCliTest, PagesGoFromOneTerminalToAnotherUnchanged) {
    // The first terminal differs from the factory in an item of each page.
    Terminal first(dir, "first", {}, [](sim::TerminalState& s) {
        // The NAM is given twice, in the key {20, 1} and in byte 0 of the data, and both count
        // from 0.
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
    // This one keeps the factory values, so the 42 and the 6 found in it at the end can only have
    // come through the files.
    Terminal second(dir, "second");
    for (const std::string page : {"nam", "mip", "others"}) {
        SCOPED_TRACE(page);
        const std::string saved = dir.File(page + ".hcp"), back = dir.File(page + "-back.hcp");
        const CliRun read =
            Cli(first, {"params", "read", "--page", page, "--out", saved, "--spc", kSpc});
        // A failed read ends the test here, since the write below needs the saved file.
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

// The --nam option counts from 1 but the file's sections count from 0, so --nam 2 yields [NAM_1].
// Asking for a NAM that the file lacks must be an error, not a write that quietly does nothing.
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
    // The key is stored from byte 1 on with its lowest byte first: 0123456789abcdef puts EF in
    // byte 1 and 01 in byte 8.
    const auto akey = Item(terminal.State(), 25, 0);
    EXPECT_EQ(akey[1], 0xEF);
    EXPECT_EQ(akey[8], 0x01);

    // Builds a list the program accepts: 500 filler bytes followed by their CRC, high byte first,
    // 502 bytes in all. The CRC has to be taken before the two bytes are appended, as it covers
    // only what precedes it.
    std::vector<uint8_t> prl(500, 0x3C);
    const uint16_t crc = Crc16Genibus(prl);
    prl.push_back(static_cast<uint8_t>(crc >> 8));
    prl.push_back(static_cast<uint8_t>(crc));
    test::WriteFile(dir.File("in.prl"), std::string(prl.begin(), prl.end()));
    run = Cli(terminal, {"prl", "write", "--in", dir.File("in.prl"), "--spc", kSpc});
    ASSERT_EQ(run.exit, 0) << run.output;
    // The read has to follow the write, because a terminal that was never given a PRL refuses to
    // hand one out, as the refusals below show with result code 18.
    run = Cli(terminal, {"prl", "read", "--out", dir.File("out.prl"), "--spc", kSpc});
    ASSERT_EQ(run.exit, 0) << run.output;
    EXPECT_EQ(test::ReadFile(dir.File("out.prl")), test::ReadFile(dir.File("in.prl")));

    run = Cli(terminal, {"mru", "clear", "--spc", kSpc});
    ASSERT_EQ(run.exit, 0) << run.output;
    EXPECT_NE(run.output.find("The MRU table was cleared."), std::string::npos) << run.output;
}

// Runs a table of commands that must fail against a single terminal. Each case names the exit code
// and a piece of the message, so a command that fails for some other reason does not pass.
TEST_F(ServParaCliTest, RefusalsGiveTheirCodeAndText) {
    Terminal terminal(dir, "terminal");
    test::WriteFile(dir.File("bad.prl"), "abcd");
    // Serves two cases. For the NAM page the complaint must name CURR_NAM, although AOC is wrong
    // as well. For the MIP page the file simply has nothing to offer.
    test::WriteFile(dir.File("bad.hcp"), "[SERVICE_PARA]\nCURR_NAM=7\n[NAM_0]\nAOC=x\n");
    // AOC is fine but the MCC has two digits instead of three. The good value must not reach the
    // terminal either, which the comparison after the loop checks.
    test::WriteFile(dir.File("short.hcp"), "[NAM_0]\nAOC=3\nIMSI_MCC=46\n");
    // Holds one unlisted value for the NAM page and one for the Others page, and each write must
    // name the one on its own page.
    test::WriteFile(dir.File("unlisted.hcp"),
                    "[NAM_0]\nPREF_MODE=5\n[SERVICE_PARA]\nCDMA_RX_CTRL=2\n");
    // The length is given because the bytes include a zero, at which a plain C string would end.
    // The literal is split because E is a hex digit and would otherwise be taken into the \x7f
    // escape. The count is 7F, three letters, 00, 01 and FF: 7.
    test::WriteFile(dir.File("junk.hcp"), std::string("\x7f"
                                                      "ELF\x00\x01\xff",
                                                      7));
    // Has a section, but not one of a NAM, so the NAM page must treat it like a file without
    // sections.
    test::WriteFile(dir.File("mip.hcp"), "[SERVICE_PARA]\nMIP_MODE=1\n");
    // A name far too long must be refused by its key, not cut to fit.
    test::WriteFile(dir.File("name.hcp"), "[NAM_0]\nNAM_NAME=" + std::string(100000, 'N') + "\n");
    auto write = [&](const std::string& page, const std::string& file) {
        return std::vector<std::string>{"params", "write",        "--page", page,
                                        "--in",   dir.File(file), "--spc",  kSpc};
    };
    const std::string out = dir.File("out.hcp");
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string text;
    };
    // The A-KEY numbers sit at the edges. 18446744073709551616 is 2^64, one more than 64 bits can
    // hold. 12345678901234567890 still fits, so that command gets as far as the wrong SPC.
    // 1234567890123456 has 16 digits and could be hex or decimal, so the program asks which is
    // meant.
    const Case cases[] = {
        {{"params", "read", "--page", "nam", "--out", out}, 2, "(code 21114)"},
        {{"params", "read", "--page", "nam", "--out", out, "--spc", "12345"}, 2, "(code 21116)"},
        {{"params", "read", "--page", "nam", "--out", out, "--spc", "12a456"}, 2, "(code 21116)"},
        {{"params", "read", "--page", "nam", "--out", dir.File("x.txt"), "--spc", kSpc},
         2,
         "(code 21090)"},
        {{"params", "read", "--page", "nam", "--out", out, "--spc", "654321"}, 5, "(code 21115)"},
        {{"akey", "write", "18446744073709551616", "--spc", kSpc}, 2, "(code 21101)"},
        {{"akey", "write", "--dec", "12345678901234567890", "--spc", "654321"}, 5, "(code 21115)"},
        {{"prl", "write", "--in", dir.File("bad.prl"), "--spc", kSpc}, 1, "(code 25003)"},
        {{"prl", "write", "--in", dir.File("none.prl"), "--spc", kSpc}, 1, "(code 20017)"},
        {{"prl", "read", "--out", dir.File("x.prl"), "--spc", kSpc}, 5, "result code 18"},
        {{"params", "write", "--page", "nam", "--in", dir.File("bad.hcp"), "--spc", kSpc},
         1,
         "SERVICE_PARA/CURR_NAM"},
        {{"params", "write", "--page", "mip", "--in", dir.File("bad.hcp"), "--spc", kSpc},
         1,
         "no MIP settings"},
        {write("nam", "short.hcp"), 1, "NAM_0/IMSI_MCC"},
        {write("nam", "unlisted.hcp"), 1, "NAM_0/PREF_MODE"},
        {write("others", "unlisted.hcp"), 1, "SERVICE_PARA/CDMA_RX_CTRL"},
        {write("nam", "junk.hcp"), 1, "holds no section"},
        {write("others", "junk.hcp"), 1, "holds no Others settings"},
        {write("nam", "mip.hcp"), 1, "holds no section"},
        {write("nam", "name.hcp"), 1, "NAM_0/NAM_NAME"},
        {{"params", "read", "--page", "nam", "--out", dir.Path(), "--spc", kSpc}, 2, "is a folder"},
        {{"akey", "write", "1234567890123456", "--spc", kSpc}, 2, "--dec or --hex"},
    };
    // One snapshot covers the whole table: a write by any case, also by those with the right SPC,
    // would show up in the comparison after the loop.
    const auto before = terminal.State();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
        const CliRun run = Cli(terminal, c.args);
        EXPECT_EQ(run.exit, c.exit) << run.output;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
    }
    EXPECT_EQ(terminal.State().nv, before.nv);  // nothing was written
}

// Another maker's terminal keeps its parameters elsewhere: no page is read or written there.
TEST_F(ServParaCliTest, ATerminalWithoutTheMakersSubsystemIsRefusedAPage) {
    Terminal terminal(dir, "terminal", {}, {},
                      [](sim::SimOptions& o) { o.makerSubsystem = false; });
    test::WriteFile(dir.File("nam.hcp"), "[NAM_0]\nAOC=3\n");
    const std::string out = dir.File("out.hcp");
    const std::vector<std::string> commands[] = {
        {"params", "read", "--page", "nam", "--out", out, "--spc", kSpc},
        {"params", "write", "--page", "nam", "--in", dir.File("nam.hcp"), "--spc", kSpc},
    };
    const auto before = terminal.State();
    for (const auto& args : commands) {
        SCOPED_TRACE(args[1]);
        const CliRun run = Cli(terminal, args);
        EXPECT_EQ(run.exit, 5) << run.output;
        EXPECT_NE(run.output.find("has no maker's subsystem"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("nothing was read or written"), std::string::npos) << run.output;
    }
    // A refused read must not leave an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(terminal.State().nv, before.nv);
}

TEST_F(ServParaCliTest, WritesChangeOnlyWhatTheFileHolds) {
    Terminal terminal(dir, "terminal", {}, [](sim::TerminalState& s) {
        sim::NvData mode{};  // NAM 1 holds a preferred mode without a list entry
        s.nv.Put({10, 0}, mode);
        test::PutThreeMipProfiles(s);
    });
    // Taken after the changes above were applied, so it holds the zeroed mode and the three MIP
    // profiles that the writes have to leave alone.
    const auto before = terminal.State();
    test::WriteFile(dir.File("aoc.hcp"), "[NAM_0]\nAOC=5\n");
    ASSERT_EQ(Cli(terminal,
                  {"params", "write", "--page", "nam", "--in", dir.File("aoc.hcp"), "--spc", kSpc})
                  .exit,
              0);
    EXPECT_EQ(Item(terminal.State(), 37, 0)[2], 5);
    // The mode has no list entry, so a write that filled in the rest of the page from what it read
    // would have to refuse it or replace it. It must stay as it was.
    EXPECT_EQ(Item(terminal.State(), 10, 0), Item(before, 10, 0));

    test::WriteFile(dir.File("mip.hcp"), test::kPartialMipFile);
    const CliRun run = Cli(
        terminal, {"params", "write", "--page", "mip", "--in", dir.File("mip.hcp"), "--spc", kSpc});
    ASSERT_EQ(run.exit, 0) << run.output;
    test::ExpectOnlyThePartialMipFileWritten(before, terminal.State());
}

// With --in - the standard input carries the page, so it cannot carry the SPC too. Without another
// source the command must end before it writes anything, and name the variable to set.
TEST_F(ServParaCliTest, AFileFromStandardInputNeedsTheSpcElsewhere) {
    Terminal terminal(dir, "terminal");
    const auto before = terminal.State();
    const std::string file = "[NAM_0]\nAOC=5\n";
    const std::vector<std::string> write = {"params", "write", "--page", "nam", "--in", "-"};
    CliRun run = Cli(terminal, write, {file, {{"MV215_SPC", ""}}});
    EXPECT_EQ(run.exit, 2) << run.output;
    EXPECT_NE(run.output.find("set MV215_SPC"), std::string::npos) << run.output;
    EXPECT_EQ(Item(terminal.State(), 37, 0), Item(before, 37, 0));

    run = Cli(terminal, write, {file, {{"MV215_SPC", kSpc}}});
    ASSERT_EQ(run.exit, 0) << run.output;
    EXPECT_EQ(Item(terminal.State(), 37, 0)[2], 5);
}

// A write that stops part-way says what the terminal may hold and the way back; a finished one
// that the terminal stays offline.
TEST_F(ServParaCliTest, AWriteThatStopsPartWaySaysWhatTheTerminalHolds) {
    // The ten digits are stored in two items, MIN1 in 32 and MIN2 in 33, which allows a write to
    // fail between the halves of one value.
    test::WriteFile(dir.File("nam.hcp"), "[NAM_0]\nAOC=5\nIMSI_MSIN=1234567890\n");
    const std::vector<std::string> write = {
        "params", "write", "--page", "nam", "--in", dir.File("nam.hcp"), "--spc", kSpc};
    {
        Terminal terminal(dir, "done");
        const CliRun run = Cli(terminal, write);
        EXPECT_EQ(run.exit, 0) << run.output;
        EXPECT_NE(run.output.find("offline until it is reset"), std::string::npos) << run.output;
    }
    {
        // MIN2 cannot be written, MIN1 before it can.
        Terminal terminal(dir, "refusing", {}, [](sim::TerminalState& s) { s.nv.SetReadOnly(33); });
        const CliRun run = Cli(terminal, write);
        EXPECT_EQ(run.exit, 5) << run.output;  // refused, with the item and what went before
        // The list follows the program's order of writing, not the file's. Items 176 and 177 are
        // in it although the file names neither key, and AOC is not in it although the file gives
        // it first.
        EXPECT_NE(run.output.find("NV item 33 (IMSI_MSIN) was not stored: NV access failed: the "
                                  "NV item is read-only (NV status 7). Written before it: 176 "
                                  "(IMSI_MCC), 177 (IMSI_MNC), 32 (IMSI_MSIN). The write stopped "
                                  "at item "),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("is offline until it is reset. Reset it"), std::string::npos)
            << run.output;
    }
    {
        // Ctrl-C once the first item was written: the write ends before the next one.
        Terminal terminal(dir, "stopped", {}, {}, [](sim::SimOptions& o) { o.latencyMs = 100; });
        // Watches the terminal's state file, and is set up before the program starts so that the
        // first stored item cannot be missed.
        test::FileChangeWatch saved(dir.File("stopped.json"));
        // Started as a process of its own, not through RunCli, because the signal has to arrive
        // while it is still running.
        test::CliProcess cli({"--home", dir.File("home"), "--port", terminal.Link(), "params",
                              "write", "--page", "nam", "--in", dir.File("nam.hcp"), "--spc",
                              kSpc});
        // A change of the state file is the sign that an item was stored. The latency of 100 ms
        // leaves time for the signal to arrive before the write is finished.
        ASSERT_TRUE(saved.WaitForChange(60s));
        cli.Signal(SIGINT);
        const CliRun run = cli.Wait(60s);
        // 130 is 128 plus 2, the number of SIGINT, as shells report it.
        EXPECT_EQ(run.exit, 130) << run.output;
        EXPECT_NE(run.output.find("stopped by Ctrl-C between two NV items"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("mv215pst-cli reset"), std::string::npos) << run.output;
    }
}

// The read is refused at item 33. The old file must survive, so the output must not be emptied or
// replaced until the whole page has been read.
TEST_F(ServParaCliTest, AReadThatFailsKeepsTheFileThatWasThere) {
    sim::FaultOptions faults;
    faults.nvStatus.push_back({33, sim::kNvReadOnly, 0});  // every read of MIN2 refused
    Terminal terminal(dir, "terminal", faults);
    test::WriteFile(dir.File("kept.hcp"), "[NAM_0]\nAOC=5\n");
    const CliRun run = Cli(terminal, {"params", "read", "--page", "nam", "--out",
                                      dir.File("kept.hcp"), "--spc", kSpc});
    EXPECT_NE(run.exit, 0) << run.output;
    EXPECT_NE(run.output.find("Nothing was saved to " + dir.File("kept.hcp")), std::string::npos)
        << run.output;
    EXPECT_EQ(test::ReadFile(dir.File("kept.hcp")), "[NAM_0]\nAOC=5\n");
}

TEST_F(ServParaCliTest, ShowDecodesWhatWriteWrites) {
    Terminal terminal(dir, "terminal");
    // The spaces inside the brackets are deliberate: show and write must both take this section
    // for NAM_1, hence index 1 in the check of item 37.
    test::WriteFile(dir.File("spaced.hcp"), "[ NAM_1 ]\nAOC=6\n");
    const CliRun shown =
        RunCli({"--home", dir.File("home"), "params", "show", dir.File("spaced.hcp")});
    ASSERT_EQ(shown.exit, 0) << shown.output;
    EXPECT_NE(shown.output.find("AOC = 6"), std::string::npos) << shown.output;
    const CliRun run = Cli(terminal, {"params", "write", "--page", "nam", "--in",
                                      dir.File("spaced.hcp"), "--spc", kSpc});
    ASSERT_EQ(run.exit, 0) << run.output;
    EXPECT_EQ(Item(terminal.State(), 37, 1)[2], 6);

    // A value a write refuses is marked.
    test::WriteFile(dir.File("unlisted.hcp"), "[NAM_0]\nPREF_MODE=5\n");
    const CliRun marked =
        RunCli({"--home", dir.File("home"), "params", "show", dir.File("unlisted.hcp")});
    EXPECT_EQ(marked.exit, 1);
    EXPECT_NE(marked.output.find("PREF_MODE = 5 (not valid)"), std::string::npos) << marked.output;
}

TEST_F(ServParaCliTest, SecretsComeFromTheEnvironmentOrStandardInput) {
    Terminal terminal(dir, "terminal");
    // The 0x prefix settles that the key is hex, so --hex is not needed.
    CliRun run =
        Cli(terminal, {"akey", "write", "0x0123456789abcdef"}, {"", {{"MV215_SPC", kSpc}}});
    ASSERT_EQ(run.exit, 0) << run.output;
    EXPECT_EQ(Item(terminal.State(), 25, 0)[1], 0xEF);
    // Twenty digits are too many for a 64-bit hex key, so this is read as decimal: 255 gives FF in
    // the lowest byte. Read as hex it would give 55.
    run = Cli(terminal, {"akey", "write", "--spc", kSpc},
              {"", {{"MV215_AKEY", "00000000000000000255"}}});
    ASSERT_EQ(run.exit, 0) << run.output;
    EXPECT_EQ(Item(terminal.State(), 25, 0)[1], 0xFF);
    // One line of standard input, read to stdout with --out -.
    run = Cli(terminal, {"params", "read", "--page", "others", "--out", "-"},
              {std::string(kSpc) + "\n", {}});
    ASSERT_EQ(run.exit, 0) << run.output;
    EXPECT_NE(run.output.find("[SERVICE_PARA]"), std::string::npos) << run.output;
    // The page goes to standard output here, and the SPC that came in by standard input must not
    // turn up in it.
    EXPECT_EQ(run.output.find(kSpc), std::string::npos);
    // A wrong one from standard input is the terminal's refusal.
    run = Cli(terminal, {"mru", "clear"}, {"654321\n", {}});
    EXPECT_EQ(run.exit, 5) << run.output;
}

TEST_F(ServParaCliTest, ASecretTypedAtThePromptIsNotEchoed) {
    Terminal terminal(dir, "terminal");
    test::ChildProcess cli(test::BuiltProgram("mv215pst-cli"),
                           {"--home", dir.File("home"), "--port", terminal.Link(), "mru", "clear"},
                           test::ChildOutput::Terminal(), {{}, {{"MV215_SPC", ""}}, true});
    // The order matters: only once the prompt is seen must echo be off, and only then is the SPC
    // typed. Typed earlier, it could be echoed by the terminal itself and fail the last check.
    ASSERT_TRUE(cli.WaitForOutput("SPC: ", 20s)) << cli.Output();
    EXPECT_FALSE(cli.TerminalEchoes());
    ASSERT_TRUE(cli.Type(std::string(kSpc) + "\n"));
    ASSERT_TRUE(cli.WaitForOutput("cleared", 60s)) << cli.Output();
    EXPECT_TRUE(cli.TerminalEchoes());  // given back as it was
    EXPECT_EQ(cli.WaitExit(20s), 0) << cli.Output();
    EXPECT_EQ(cli.Output().find(kSpc), std::string::npos) << cli.Output();
}

// A lost SPC answer is no answer; a lost command probe before the SPC means no SPC was sent,
// and the words say that.
TEST_F(ServParaCliTest, ALostSpcAnswerOrProbeIsToldAsSuch) {
    struct Case {
        const char* name;  // also the terminal's
        sim::FaultOptions faults;
        const char* code;
        const char* words;  // nullptr: the code is enough
    };
    // The faults are filled in below by position, so the array is not const and its order has to
    // match those two lines.
    Case cases[] = {{"spc-answer-lost", {}, "(code 21117)", nullptr},
                    {"probe-lost", {}, "(code 21126)", "so no SPC was sent"}};
    cases[0].faults.lostAnswers.push_back(sim::LostAnswerFault::Parse("41:1"));
    cases[1].faults.droppedRequests.push_back(
        sim::DroppedRequestFault::Parse("26/000025A70006935F"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a terminal of its own, so that the fault of one cannot affect the other.
        Terminal terminal(dir, c.name, c.faults);
        const CliRun run = Cli(terminal, {"mru", "clear", "--spc", kSpc});
        // Both count as a missing answer, 4, and not as the refusal, 5, that a wrong SPC gets.
        EXPECT_EQ(run.exit, 4) << run.output;
        EXPECT_NE(run.output.find(c.code), std::string::npos) << run.output;
        if (c.words) {
            EXPECT_NE(run.output.find(c.words), std::string::npos) << run.output;
        }
    }
}

TEST_F(ServParaCliTest, ATerminalThatDoesNotAnswer) {
    sim::FaultOptions silent;
    // A rate of 1.0 loses everything, so the command must give up by itself and say why.
    silent.dropRate = 1.0;
    Terminal terminal(dir, "terminal", silent);
    const CliRun run = Cli(terminal, {"mru", "clear", "--spc", kSpc});
    EXPECT_EQ(run.exit, 4) << run.output;
    EXPECT_NE(run.output.find("does not answer"), std::string::npos) << run.output;
}

TEST_F(ServParaCliTest, ShowDecodesTheKeys) {
    // The values are picked so that the decoded form differs from the stored one: 43794 is hex
    // ab12, and 3232235521 is hex C0A80001, the address 192.168.0.1. CURR_NAM counts from 0, so 1
    // is shown as NAM2.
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
    // Bars enclose each entry, and a double bar separates two of them. The first entry has a third
    // field, 3, which does not appear in the decoded list.
    EXPECT_EQ(shown["NAM_1"]["HOME_SID_NID_LIST"],
              nlohmann::json::parse(R"([{"sid":1,"nid":2},{"sid":5,"nid":6}])"));

    // A value that is no number must be shown as it stands and marked, and the exit code must tell
    // a script about it.
    test::WriteFile(dir.File("odd.hcp"), "[SERVICE_PARA]\nSCI=seven\n");
    run = RunCli({"--home", dir.File("home"), "params", "show", dir.File("odd.hcp")});
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.output.find("SCI = seven (not valid)"), std::string::npos) << run.output;
}

// Every parameter command answers a script with one JSON object, its failures too, the SPC
// and the A-KEY coming from the environment.
TEST_F(ServParaCliTest, ParameterCommandsAnswerInJson) {
    Terminal terminal(dir, "terminal");
    const std::string nam = dir.File("nam.hcp"), prl = dir.File("terminal.prl");
    // The cases hold pointers to these two inputs, so both must live as long as the table.
    const CliInput secrets{{}, {{"MV215_SPC", kSpc}, {"MV215_AKEY", "0x0123456789abcdef"}}};
    const CliInput wrongSpc{{}, {{"MV215_SPC", "654321"}}};
    struct Case {
        std::vector<std::string> args;
        const CliInput* given;
        int exit;
        const char* type;
        std::vector<const char*> keys;
    };
    // The order matters: the first case saves the file that the show and the writes after it use.
    // Reading to standard output is refused with --json, as the page and the answer would share
    // one stream.
    const Case cases[] = {
        {{"params", "read", "--page", "nam", "--out", nam},
         &secrets,
         0,
         "result",
         {"page", "file"}},
        {{"params", "show", nam}, &secrets, 0, "result", {"NAM_0"}},
        {{"params", "write", "--page", "nam", "--in", nam}, &secrets, 0, "result", {"page"}},
        {{"params", "write", "--page", "nam", "--in", nam}, &wrongSpc, 5, "error", {"code"}},
        {{"params", "read", "--page", "nam", "--out", "-"}, &secrets, 2, "error", {"code"}},
        {{"akey", "write"}, &secrets, 0, "result", {"written"}},
        // The terminal holds no valid PRL: refused, with the code that carries its result.
        {{"prl", "read", "--out", prl}, &secrets, 5, "error", {"code", "text"}},
        {{"mru", "clear"}, &secrets, 0, "result", {"cleared"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        const CliRun run = Cli(terminal, args, *c.given);
        const std::string name = c.args[0] + " " + c.args[1];
        EXPECT_EQ(run.exit, c.exit) << name << "\n" << run.output;
        // The whole output must be one JSON document, so a stray line of text before or after it
        // fails here. Stopping at this point also keeps parse() below from throwing.
        ASSERT_TRUE(nlohmann::json::accept(run.output)) << name << "\n" << run.output;
        const auto answer = nlohmann::json::parse(run.output);
        EXPECT_EQ(answer.value("type", ""), c.type) << name;
        for (const char* key : c.keys) EXPECT_TRUE(answer.contains(key)) << name << " " << key;
        // A failure repeats the exit code inside the object, and the two must agree.
        if (c.exit != 0) {
            EXPECT_EQ(answer["exit"], c.exit) << name;
        }
    }
}

}  // namespace
}  // namespace pst
