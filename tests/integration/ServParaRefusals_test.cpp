// What mv215pst-cli says when a terminal refuses, stays silent or does not store what it was
// sent: the same words and exit status for every command, naming what refused and what was
// left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/FaultPlan.h"
#include "support/CliRun.h"
#include "support/LockedTerminal.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using test::CliRun;
using test::RunCli;

constexpr const char* kSpc = "123456";

// Each test starts a terminal with a planned fault, runs one command against it, and judges the
// exit status, the words of the output and often the stored items. The exit statuses tell the
// failures apart: 5 for a refusal, 4 for silence and 1 for a value that does not read back.
class ServParaRefusalsTest : public ::testing::Test {
protected:
    // Leaves the SPC to the caller, so that a test can pass a wrong one.
    CliRun Cli(const test::LockedTerminal& terminal, std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", dir.File("home"), "--port", terminal.Link()});
        return RunCli(std::move(args));
    }
    // The name gives both the terminal's path and its state file. The caller owns the terminal,
    // which ends with the returned pointer.
    std::unique_ptr<test::LockedTerminal> Start(const std::string& name, sim::FaultOptions faults) {
        return std::make_unique<test::LockedTerminal>(dir.File(name), dir.File(name + ".json"),
                                                      kSpc, std::move(faults));
    }
    // Returns a copy, so it may be given a temporary state. It throws if the item has no value.
    static sim::NvData Item(const sim::TerminalState& state, uint16_t item, int index) {
        return state.nv.Items().at({item, index});
    }

    test::TempDir dir;
};

TEST_F(ServParaRefusalsTest, AWriteNotStoredFailsAtItsItemNamingWhatWentBefore) {
    test::WriteFile(dir.File("aoc.hcp"), "[NAM_0]\nAOC=5\n");
    struct Case {
        uint16_t status;
        const char* words;
    };
    // The two statuses share the exit status and the opening of the message; the words that follow
    // must tell them apart.
    const Case cases[] = {
        {2, "did not recognise the NV command (NV status 2)"},
        {5, "holds no value (NV status 5)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        sim::FaultOptions faults;
        // Aims at item 37 alone, so the items sent before it are stored and can be named in the
        // message.
        faults.nvStatus.push_back({37, c.status, 0});
        auto terminal = Start("status" + std::to_string(c.status), faults);
        const auto before = terminal->State();
        const CliRun run = Cli(*terminal, {"params", "write", "--page", "nam", "--in",
                                           dir.File("aoc.hcp"), "--spc", kSpc});
        EXPECT_EQ(run.exit, 5) << run.output;
        // The word that reports success must not appear, even though part of the page was written.
        EXPECT_EQ(run.output.find("Wrote"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("NV item 37 (AOC) was not stored: "), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find(c.words), std::string::npos) << run.output;
        // The file gives nothing but AOC, yet the terminal received items 176 and 177 first. A
        // page is written as a set of items in a fixed order, so a failure at one leaves the
        // earlier ones written, and the user has to be told which.
        EXPECT_NE(run.output.find("Written before it: 176 (IMSI_MCC), 177 (IMSI_MNC)"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(Item(terminal->State(), 37, 0), Item(before, 37, 0));
    }
}

TEST_F(ServParaRefusalsTest, AWriteIsReadBackUnlessAskedNotTo) {
    // Item 37 is answered done and never stored.
    sim::FaultOptions faults;
    // Status 0 is the answer for a successful write, so nothing in the exchange itself shows the
    // loss; reading the item back is what reveals it.
    faults.nvStatus.push_back({37, 0, 0});
    auto terminal = Start("forgetful", faults);
    test::WriteFile(dir.File("aoc.hcp"), "[NAM_0]\nAOC=5\n");
    const std::vector<std::string> write = {
        "params", "write", "--page", "nam", "--in", dir.File("aoc.hcp"), "--spc", kSpc};
    CliRun run = Cli(*terminal, write);
    // Not 5, because the terminal refused nothing: it accepted the value and then gave back
    // another.
    EXPECT_EQ(run.exit, 1) << run.output;
    EXPECT_NE(run.output.find("reads back other values for NV items 37 (AOC)."), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Wrote"), std::string::npos) << run.output;

    // With the same fault still in place, leaving out the check turns the result into success. The
    // status then tells what the terminal answered, not what it holds.
    std::vector<std::string> unverified = write;
    unverified.push_back("--no-verify");
    run = Cli(*terminal, unverified);
    EXPECT_EQ(run.exit, 0) << run.output;
    EXPECT_NE(run.output.find("Wrote NAM 1"), std::string::npos) << run.output;
}

// Each command told of a refusal as a refusal (5), of silence as silence (4); an SPC that
// fails leaves nothing written and the terminal online.
TEST_F(ServParaRefusalsTest, EveryCommandNamesRefusalAndSilence) {
    test::WriteFile(dir.File("aoc.hcp"), "[NAM_0]\nAOC=5\n");
    const std::string prl = dir.File("good.prl");
    test::WriteFile(prl, std::string("\x01\x0E\x2E", 3));  // one byte and its CRC
    // Four kinds of write that each need the SPC first. It is left out here and added in the loop,
    // since it differs from fault to fault.
    const std::vector<std::vector<std::string>> commands = {
        {"params", "write", "--page", "nam", "--in", dir.File("aoc.hcp")},
        {"akey", "write", "12345678901234567890"},
        {"mru", "clear"},
        {"prl", "write", "--in", prl},
    };
    struct Fault {
        const char* name;
        sim::FaultOptions faults;
        std::string spc;
        int exit;
        std::vector<std::string> words;  // each in the output
    };
    // The text holds the command and the error code in hex: "41:42" has command 0x41, the SPC,
    // answered with error 0x42.
    auto errorResponse = [](const std::string& fault) {
        sim::FaultOptions f;
        f.errors.push_back(sim::ErrorFault::Parse(fault));
        return f;
    };
    // Takes a command alone, as there is no code to give when the answer is lost.
    auto lostAnswer = [](const std::string& fault) {
        sim::FaultOptions f;
        f.lostAnswers.push_back(sim::LostAnswerFault::Parse(fault));
        return f;
    };
    const std::string untouched = "Nothing was written and the terminal was not taken offline.";
    // The wrong SPC needs no planned fault, as the terminal rejects it by itself. The other three
    // send the right SPC, so their failure can come only from the fault.
    const Fault faults[] = {
        {"wrong SPC", {}, "654321", 5, {"rejected the SPC", untouched}},
        {"SPC refused 0x42", errorResponse("41:42"), kSpc, 5, {"(error response 0x42)", untouched}},
        {"SPC refused 0x47", errorResponse("41:47"), kSpc, 5, {"0x47", untouched}},
        {"SPC answer lost", lostAnswer("41"), kSpc, 4, {"did not answer the SPC", untouched}},
    };
    for (const auto& f : faults) {
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(f.name) + ": " + command[0]);
            // Every pair of fault and command gets a new terminal. The pointer is released at the
            // end of each pass, so the name can be used again.
            auto terminal = Start("t", f.faults);
            const auto before = terminal->State();
            std::vector<std::string> args = command;
            args.insert(args.end(), {"--spc", f.spc});
            const CliRun run = Cli(*terminal, args);
            EXPECT_EQ(run.exit, f.exit) << run.output;
            for (const auto& words : f.words)
                EXPECT_NE(run.output.find(words), std::string::npos) << run.output;
            if (std::string(f.name) == "wrong SPC") {  // no error response was sent
                EXPECT_EQ(run.output.find("error response"), std::string::npos) << run.output;
            }
            // A warning about a half-written terminal would be false here, because the failure
            // comes before the first write.
            EXPECT_EQ(run.output.find("may hold part"), std::string::npos) << run.output;
            // Compares the whole NV store, so a change to an item the command has no business with
            // would be found too.
            EXPECT_EQ(terminal->State().nv, before.nv);
        }
    }
}

// The A-KEY is three items: the key and the two it clears. The one refused is named, with those
// written before it, and the key's value is never shown.
TEST_F(ServParaRefusalsTest, TheAKeyItemTheTerminalRefusedIsNamed) {
    struct Case {
        uint16_t item;
        std::vector<std::string> before;
    };
    // The items go out in the order 25, 27, 29, so refusing one shows which came before it. For 29
    // the two numbers are looked for as separate pieces, which leaves room for other words between
    // them.
    const Case cases[] = {
        {25, {"Nothing was written before it."}},
        {27, {"Written before it: 25"}},
        {29, {"Written before it: 25", ", 27"}},
    };
    constexpr uint16_t kReadOnly = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        sim::FaultOptions faults;
        // One item is refused with a status while the SPC and the other items go through, so the
        // failure falls inside the sequence.
        faults.nvStatus.push_back({c.item, kReadOnly, 0});
        auto terminal = Start("akey" + std::to_string(c.item), faults);
        const CliRun run = Cli(*terminal, {"akey", "write", "12345678901234567890", "--spc", kSpc});
        EXPECT_EQ(run.exit, 5) << run.output;
        EXPECT_NE(run.output.find("NV item " + std::to_string(c.item)), std::string::npos)
            << run.output;
        for (const std::string& before : c.before)
            EXPECT_NE(run.output.find(before), std::string::npos) << run.output;
        // The failure message must not repeat the key, although it was given on the command line.
        EXPECT_EQ(run.output.find("12345678901234567890"), std::string::npos) << run.output;
    }
}

TEST_F(ServParaRefusalsTest, ARefusedWriteIsARefusalForEveryCommand) {
    test::WriteFile(dir.File("aoc.hcp"), "[NAM_0]\nAOC=5\n");
    const std::string prl = dir.File("good.prl");
    test::WriteFile(prl, std::string("\x01\x0E\x2E", 3));
    struct Case {
        std::vector<std::string> args;
        std::string fault;  // the command refused, and how
    };
    // Here the SPC is accepted and the write itself is refused. The first three commands write by
    // command 0x27 and the PRL goes by 0x48, so each fault names the command that its case depends
    // on.
    const Case cases[] = {
        {{"params", "write", "--page", "nam", "--in", dir.File("aoc.hcp")}, "27:13"},
        {{"akey", "write", "12345678901234567890"}, "27:14"},
        {{"mru", "clear"}, "27:13"},
        {{"prl", "write", "--in", prl}, "48:14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.fault);
        sim::FaultOptions faults;
        faults.errors.push_back(sim::ErrorFault::Parse(c.fault));
        auto terminal = Start("t", faults);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--spc", kSpc});
        const CliRun run = Cli(*terminal, args);
        EXPECT_EQ(run.exit, 5) << run.output;
        // The search stops after the first digit so that it fits both 0x13 and 0x14.
        EXPECT_NE(run.output.find("error response 0x1"), std::string::npos) << run.output;
        // An error response is an answer, so it must not be reported as silence.
        EXPECT_EQ(run.output.find("made no response"), std::string::npos) << run.output;
    }
}

}  // namespace
}  // namespace pst
