// Parameter files read strictly by mv215pst-cli params write: what the pages would pass over in
// silence is refused by name, or with --lenient named and left out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/CliRun.h"
#include "support/LockedTerminal.h"
#include "support/TempDir.h"

namespace pst {
namespace {

constexpr const char* kSpc = "123456";

// Runs a list of small files through params write and checks for each the exit status, the words
// that name the trouble, and one stored byte. That byte shows whether a refused file left the
// terminal alone and whether an accepted one took effect.
TEST(ServParaStrictFilesTest, FilesAreReadStrictlyAndSaySo) {
    test::TempDir dir;
    // Declared after the directory, so it ends before the directory does. The same terminal serves
    // every case, and what one case writes is there for the next.
    test::LockedTerminal terminal(dir.File("t"), dir.File("t.json"), kSpc);
    struct Case {
        const char* name;
        std::string page;
        // A std::string, since one case holds a NUL. That case gives its length, 27 (8 + 6 + 13
        // for its three lines), because construction from a plain literal would stop at the NUL.
        std::string content;
        std::vector<std::string> options;
        int exit;
        // Each piece must be in the output. They are searched for separately, so their order does
        // not matter.
        std::vector<std::string> words;
        uint16_t item;  // an item the case changes, or leaves
        int index;
        size_t byte;  // its value byte that is checked, after the index byte
        uint8_t value;
    };
    // The order matters: the refused files expect the AOC of 7 that the terminal started with, so
    // they must come before the case that writes 4. The refused files also contain a good AOC
    // line, which shows that one bad key stops the whole file. In the last case 0x19 is the start
    // of the stored 911; had |119| been written, the byte would be 0x11.
    const Case cases[] = {
        {"BOM and CURR_NAM alone",
         "nam",
         "\xEF\xBB\xBF[SERVICE_PARA]\nCURR_NAM=1\n",
         {},
         0,
         {"Wrote the current NAM (NAM 2)"},
         40,
         -1,
         0,
         1},
        {"BOM, Others",
         "others",
         "\xEF\xBB\xBF[SERVICE_PARA]\nSCI=3\n",
         {},
         0,
         {"Wrote the Others settings"},
         5,
         -1,
         0,
         3},
        {"a typo",
         "nam",
         "[NAM_0]\nPRI_CHA=500\nAOC=4\n",
         {},
         1,
         {"NAM_0/PRI_CHA is a key no page reads", "nothing was written", "--lenient"},
         37,
         0,
         1,
         7},  // the factory's AOC stays
        {"a key twice",
         "nam",
         "[NAM_0]\nAOC=4\nAOC=6\n",
         {},
         1,
         {"NAM_0/AOC is given twice (lines 2 and 3)"},
         37,
         0,
         1,
         7},
        {"a NUL",
         "nam",
         std::string("[NAM_0]\nAOC=4\nNAM_NAME=a\0b\n", 27),
         {},
         1,
         {"NAM_0/NAM_NAME holds a NUL"},
         37,
         0,
         1,
         7},
        {"lenient",
         "nam",
         "[NAM_0]\nPRI_CHA=500\nAOC=4\nAOC=6\nPREF_MODE=10\n",
         {"--lenient"},
         0,
         {"left out: NAM_0/PRI_CHA is a key no page reads", "left out: NAM_0/AOC is given twice",
          "Wrote NAM 1"},
         10,
         0,
         0,
         10},
        {"another page's key",
         "nam",
         "[SERVICE_PARA]\nMIP_MODE=2\n[NAM_0]\nAOC=4\n",
         {},
         0,
         {"keys of another page, left out of the nam page: SERVICE_PARA/MIP_MODE"},
         37,
         0,
         1,
         4},
        {"codes switched off",
         "others",
         "[SERVICE_PARA]\nUSE_EMERGENCY_CODE=0\nEMERGENCY_CODES=|119|\n",
         {},
         0,
         {"EMERGENCY_CODES is left out: with USE_EMERGENCY_CODE=0"},
         564,
         -1,
         0,
         0x19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(dir.File("f.hcp"), c.content);
        std::vector<std::string> args = {"--home", dir.File("home"),  "--port", terminal.Link(),
                                         "params", "write",           "--page", c.page,
                                         "--in",   dir.File("f.hcp"), "--spc",  kSpc};
        // Added at the end, after the options shared by all cases.
        args.insert(args.end(), c.options.begin(), c.options.end());
        const test::CliRun run = test::RunCli(args);
        EXPECT_EQ(run.exit, c.exit) << run.output;
        for (const auto& words : c.words)
            EXPECT_NE(run.output.find(words), std::string::npos) << words << "\n" << run.output;
        const sim::NvData data = terminal.State().nv.Items().at({c.item, c.index});
        // For AOC, index 0 and byte 1 give data[1 + 1], the third byte of the item. An item with
        // index -1 has no index byte, so the count starts at 0.
        EXPECT_EQ(data[(c.index >= 0 ? 1 : 0) + c.byte], c.value);
    }
}

TEST(ServParaDiffTest, ADiffShowsWhatAWriteWouldChangeAndWritesNothing) {
    test::TempDir dir;
    test::LockedTerminal terminal(dir.File("t"), dir.File("t.json"), kSpc, {},
                                  [](sim::TerminalState& s) {
                                      // Edits a copy and stores it again, so the rest of the item
                                      // stays as it was.
                                      sim::NvData aoc = s.nv.Items().at({37, 0});
                                      // Byte 0 is the NAM index and byte 2 holds the AOC. 3
                                      // differs from both the starting 7 and the 5 in the file, so
                                      // the diff must have read the terminal to show it.
                                      aoc[2] = 3;  // changed since the factory
                                      s.nv.Put({37, 0}, aoc);
                                  });
    const auto before = terminal.State();
    // One key differs from the terminal and the other equals what it already holds, so just one
    // change may be listed.
    test::WriteFile(dir.File("f.hcp"), "[NAM_0]\nAOC=5\nPRI_CH_A=283\n");
    const std::vector<std::string> diff = {
        "--home", dir.File("home"), "--port",          terminal.Link(), "params", "diff", "--page",
        "nam",    "--in",           dir.File("f.hcp"), "--spc",         kSpc};
    test::CliRun run = test::RunCli(diff);
    EXPECT_EQ(run.exit, 0) << run.output;
    EXPECT_NE(run.output.find("NAM_0/AOC: 3 -> 5"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("PRI_CH_A"), std::string::npos) << run.output;  // already so

    std::vector<std::string> json = diff;
    // Goes to the front because it is a general option and stands before the command.
    json.insert(json.begin(), "--json");
    run = test::RunCli(json);
    ASSERT_EQ(run.exit, 0) << run.output;
    const auto result = nlohmann::json::parse(run.output);
    // Stops the test unless there is exactly one change, since the lines below look into the first
    // element.
    ASSERT_EQ(result["changes"].size(), 1u) << run.output;
    EXPECT_EQ(result["changes"][0]["key"], "NAM_0/AOC");
    // Both sides are strings, in the form the file would use.
    EXPECT_EQ(result["changes"][0]["terminal"], "3");
    EXPECT_EQ(result["changes"][0]["file"], "5");
    // Checked after both runs, so it covers the plain diff and the JSON one.
    EXPECT_EQ(terminal.State().nv, before.nv);
}

}  // namespace
}  // namespace pst
