// Terminals whose NV items hold what the pages cannot show: a read, an unchanged write-back and
// a one-key write through mv215pst-cli change nothing the user did not ask for.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "support/CliRun.h"
#include "support/LockedTerminal.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using test::CliRun;
using test::RunCli;

constexpr const char* kSpc = "123456";

// Puts value bytes into an item, after the index byte of an item kept per NAM or profile.
void PutValue(sim::TerminalState& state, uint16_t item, int index, size_t offset,
              std::initializer_list<uint8_t> bytes) {
    const auto& items = state.nv.Items();
    auto found = items.find({item, index});
    sim::NvData data = found != items.end() ? found->second : sim::NvData{};
    const size_t start = (index >= 0 ? 1 : 0) + offset;
    if (index >= 0) data[0] = static_cast<uint8_t>(index);
    std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(start));
    ASSERT_TRUE(state.nv.Put({item, index}, data));
}

// NAM 1's IMSI as MCC 460, MNC 03, MSIN 0912345678, before one part is spoilt.
void PutValidImsi(sim::TerminalState& s) {
    // The field is little-endian: 0x67 0x01 is 0x0167, or 359. The digits are packed with 0
    // counted as 10, so 460 gives 4*100 + 6*10 + 10 - 111 = 359. Three digits therefore fill 0 to
    // 999, which is what makes 1000 and 0xFFFF values without digits.
    PutValue(s, 176, 0, 0, {0x67, 0x01});  // MCC field 359
    // Two digits are packed the same way: 03 gives 10*10 + 3 - 11 = 92. The range is 0 to 99, so a
    // byte of 0xFF stands for no pair of digits.
    PutValue(s, 177, 0, 0, {92});
    // Holds the last seven digits, 2345678. 234 packs to 123, the 5 is kept as it is and 678 packs
    // to 567, so the value is 123*16384 + 5*1024 + 567 = 2020919, or 0x001ED637 with its low byte
    // first.
    PutValue(s, 32, 0, 0, {0x37, 0xD6, 0x1E, 0x00, 0x37, 0xD6, 0x1E, 0x00});  // 2020919 twice
    // Holds the first three digits of the MSIN: 091 packs to 10*100 + 9*10 + 1 - 111 = 980, or
    // 0x03D4.
    PutValue(s, 33, 0, 0, {0xD4, 0x03, 0xD4, 0x03});                          // 980 twice
}

// Takes the item's value away: the terminal then answers it as not active.
void Erase(sim::TerminalState& state, uint16_t item, int index) {
    // Works on a copy of the items, which then replaces the whole set in the state.
    auto items = state.nv.Items();
    // An item that had no value to begin with fails here, so a case cannot pass without having
    // taken anything away.
    ASSERT_EQ(items.erase({item, index}), 1u) << item << "/" << index;
    state.nv.ReplaceValues(std::move(items));
}

// The items that differ between two states, as "ITEM/INDEX".
std::vector<std::string> Changed(const sim::TerminalState& before, const sim::TerminalState& now) {
    // Two passes are needed because neither map alone shows both kinds of difference. Items
    // changed or created come first and items that vanished follow, so an expected list must keep
    // that order. A key of {462, -1} reads "462/-1".
    std::vector<std::string> changed;
    for (const auto& [key, data] : now.nv.Items()) {
        auto was = before.nv.Items().find(key);
        // The test for a missing item comes first, since the iterator may not be followed when it
        // is the end. The whole stored block is compared, so a change in any byte counts, the
        // index byte included.
        if (was == before.nv.Items().end() || was->second != data)
            changed.push_back(std::to_string(key.first) + "/" + std::to_string(key.second));
    }
    // Catches an item that a write removed, which the pass over the present items cannot see.
    for (const auto& [key, data] : before.nv.Items())
        if (!now.nv.Items().count(key))
            changed.push_back(std::to_string(key.first) + "/" + std::to_string(key.second));
    return changed;
}

struct OddCase {
    const char* name;
    // Handed to the terminal's constructor, so the odd value is in place before the first command
    // runs.
    std::function<void(sim::TerminalState&)> adjust;
    // The same page is used for the read, the write-back and the one-key write.
    const char* page;
    std::string oneKey;                // a file that changes one key
    // Compared as a whole with the result of Changed, so an item missing from this list fails the
    // case just as an extra one does.
    std::vector<std::string> changed;  // the items it changes
};

// Runs each case as a round trip through the command line: start a terminal with the odd value,
// read the page into a file, write the file back, then write one key. The terminal's state is
// compared with the same first snapshot after both writes.
class ServParaOddValuesTest : public ::testing::Test {
protected:
    // Puts the general options before the command and the SPC after it, so {"params", "read"} runs
    // as --home H --port L params read --spc 123456. The arguments are taken by value because they
    // are edited here.
    CliRun Cli(const test::LockedTerminal& terminal, std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", dir.File("home"), "--port", terminal.Link()});
        args.insert(args.end(), {"--spc", kSpc});
        return RunCli(std::move(args));
    }

    // A read, a write of what was read, which changes nothing, then a one-key write, which
    // changes that key's item alone.
    void ExpectOnlyWhatWasAsked(std::span<const OddCase> cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The distance from the start of the span is the case's number, so the third case uses
            // t2, t2.json, t2.hcp and t2-one.hcp. Numbered names keep one case's terminal and
            // files apart from the next one's.
            const std::string name = "t" + std::to_string(&c - cases.data());
            test::LockedTerminal terminal(dir.File(name), dir.File(name + ".json"), kSpc, {},
                                          c.adjust);
            // Taken once the terminal exists and before any command runs, so the odd value is part
            // of what must stay.
            const auto before = terminal.State();
            const std::string file = dir.File(name + ".hcp");
            CliRun run = Cli(terminal, {"params", "read", "--page", c.page, "--out", file});
            // Later steps need the file this read saves, so a failure ends the whole run of cases,
            // not just this one.
            ASSERT_EQ(run.exit, 0) << run.output;
            run = Cli(terminal, {"params", "write", "--page", c.page, "--in", file});
            ASSERT_EQ(run.exit, 0) << run.output;
            // An odd value that the read could not express must not come back from the file as a
            // cleared or default one. This check is an EXPECT, so the one-key write is still tried
            // after a mismatch.
            EXPECT_EQ(Changed(before, terminal.State()), std::vector<std::string>{});

            const std::string oneKey = dir.File(name + "-one.hcp");
            test::WriteFile(oneKey, c.oneKey);
            run = Cli(terminal, {"params", "write", "--page", c.page, "--in", oneKey});
            ASSERT_EQ(run.exit, 0) << run.output;
            // Measured from the first snapshot and not from the state after the write-back, so the
            // list covers both writes together.
            EXPECT_EQ(Changed(before, terminal.State()), c.changed);
        }
    }

    // Each test gets a fixture of its own and so a directory of its own. The terminals are locals
    // of the tests and are gone before the directory is.
    test::TempDir dir;
};

// In these cases the key written belongs to another item than the spoilt one, so a spoilt item
// that turns up in the changed list was rewritten without being asked for.
TEST_F(ServParaOddValuesTest, NamValuesThePageCannotShowStay) {
    const OddCase cases[] = {
        {"erased MCC",
         [](sim::TerminalState& s) {
             // Has to come first: it writes item 176 too and would otherwise undo the spoiling on
             // the next line.
             PutValidImsi(s);
             PutValue(s, 176, 0, 0, {0xFF, 0xFF});
         },
         "nam",
         "[NAM_0]\nPRI_CH_A=500\n",
         {"20/0"}},
        {"MCC 1000",
         [](sim::TerminalState& s) {
             PutValidImsi(s);
             // 0xE8 0x03 is 1000 with its low byte first, one past the highest value three digits
             // can pack to (000 gives 999).
             PutValue(s, 176, 0, 0, {0xE8, 0x03});
         },
         "nam",
         "[NAM_0]\nPRI_CH_A=500\n",
         {"20/0"}},
        {"erased 11_12",
         [](sim::TerminalState& s) {
             PutValidImsi(s);
             // Only the MNC is spoilt, while the case writes the MSIN. Going from 0912345678 to
             // 0912345679 moves the packed 678 from 567 to 568 in item 32. The leading 091 is the
             // same, so item 33 must not appear, nor may item 177.
             PutValue(s, 177, 0, 0, {0xFF});
         },
         "nam",
         "[NAM_0]\nIMSI_MSIN=0912345679\n",
         {"32/0"}},
        {"erased IMSI_T MCC",
         [](sim::TerminalState& s) {
             // Index 1 is the section NAM_1, so this case also shows that the second NAM is kept
             // as the first one is.
             PutValue(s, 264, 1, 0, {0xFF, 0xFF});
         },
         "nam",
         "[NAM_1]\nAOC=5\n",
         {"37/1"}},
        {"channel 0",
         [](sim::TerminalState& s) {
             // The odd channel is in item 20 and the key given goes to item 21, so the two
             // channels have to be written independently of each other.
             PutValue(s, 20, 0, 0, {0, 0});
         },
         "nam",
         "[NAM_0]\nSEC_CH_A=500\n",
         {"21/0"}},
        {"flag 2",
         [](sim::TerminalState& s) { PutValue(s, 34, 0, 1, {2}); },
         "nam",
         "[NAM_0]\nAOC=5\n",
         {"37/0"}},
        {"MDN of 20 digits",
         [](sim::TerminalState& s) {
             // The first byte is the number of digits, and it claims more digits than the bytes
             // that follow it here supply.
             PutValue(s, 215, 0, 0, {20, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
         },
         "nam",
         "[NAM_0]\nAOC=5\n",
         {"37/0"}},
    };
    ExpectOnlyWhatWasAsked(cases);
}

// The first two cases write a setting outside the profiles, so no profile item may change. The
// last one writes MIP_HOME, which is kept in the same item as the odd NAI, so 465/0 is expected to
// change there.
TEST_F(ServParaOddValuesTest, MipWithoutProfilesOrWithTooManyStays) {
    const OddCase cases[] = {
        {"no MIP profile, slot 0 stored",
         [](sim::TerminalState& s) { PutValue(s, 463, -1, 0, {0}); },
         "mip",
         "[SERVICE_PARA]\nMIP_RTY_TIME=5\n",
         {"462/-1"}},
        {"profile count 7",
         [](sim::TerminalState& s) {
             // The count is larger than the six slots, 0 to 5, that the case deals with. Slots 1
             // to 5 get a three-character NAI as a length byte and its letters; slot 0 keeps what
             // the terminal started with.
             PutValue(s, 463, -1, 0, {7});
             for (int slot = 1; slot < 6; ++slot) PutValue(s, 465, slot, 0, {3, 'a', 'b', 'c'});
         },
         "mip",
         "[SERVICE_PARA]\nMIP_RTY_TIME=5\n",
         {"462/-1"}},
        {"NAI of 80 characters",
         [](sim::TerminalState& s) { PutValue(s, 465, 0, 0, {80}); },
         "mip",
         "[SERVICE_PARA]\nMIP_HOME=3232235521\n",
         {"465/0"}},
    };
    ExpectOnlyWhatWasAsked(cases);
}

TEST_F(ServParaOddValuesTest, OthersValuesThePageCannotShowStay) {
    const OddCase cases[] = {
        {"Others flag 2 and SCI 9",
         [](sim::TerminalState& s) {
             // Index -1 means that these items have no index byte, so the value starts at byte 0.
             PutValue(s, 4204, -1, 0, {2});
             PutValue(s, 5, -1, 0, {9});
         },
         "others",
         "[SERVICE_PARA]\nHYBRID_PREF=0\n",
         {"562/-1"}},
        {"emergency 911, empty, 112",
         [](sim::TerminalState& s) {
             // Each code takes five bytes, low half-byte first and padded with F: 0x19 0xF1 is 9,
             // 1, 1. Five bytes of 0xFF leave the second entry empty, and 0x11 0xF2 in the third
             // is 112. The gap is the point: a list closed up on writing would move 112 and change
             // item 564.
             PutValue(
                 s, 564, -1, 0,
                 {0x19, 0xF1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0xF2, 0xFF});
         },
         "others",
         "[SERVICE_PARA]\nSCI=3\n",
         {"5/-1"}},
    };
    ExpectOnlyWhatWasAsked(cases);
}

// An item the terminal holds no value for is read as not set, and a write creates it only from a
// value given for it.
TEST_F(ServParaOddValuesTest, ItemsWithoutAValueStayWithoutOneUntilAValueIsGiven) {
    // Most cases leave the erased item out of the one-key file and expect it to stay absent. The
    // two marked "given" supply its value, and Changed then reports the item because the first
    // snapshot had no such key.
    const OddCase cases[] = {
        {"NAM name, another key given",
         [](sim::TerminalState& s) { Erase(s, 43, 0); },
         "nam",
         "[NAM_0]\nPRI_CH_A=500\n",
         {"20/0"}},
        {"NAM name, given",
         [](sim::TerminalState& s) { Erase(s, 43, 0); },
         "nam",
         "[NAM_0]\nNAM_NAME=HOME\n",
         {"43/0"}},
        {"MIN2 of the IMSI, registration flag, SID/NID list and service options",
         [](sim::TerminalState& s) {
             // Four items of NAM_1 are taken away at once, and the write of AOC may bring none of
             // them back.
             for (const uint16_t item : {33, 34, 259, 285}) Erase(s, item, 1);
         },
         "nam",
         "[NAM_1]\nAOC=5\n",
         {"37/1"}},
        {"SCI and the DS code",
         [](sim::TerminalState& s) {
             Erase(s, 5, -1);
             Erase(s, 930, -1);
         },
         "others",
         "[SERVICE_PARA]\nHYBRID_PREF=0\n",
         {"562/-1"}},
        {"SCI, given",
         [](sim::TerminalState& s) { Erase(s, 5, -1); },
         "others",
         "[SERVICE_PARA]\nSCI=3\n",
         {"5/-1"}},
        {"MIP retry time",
         [](sim::TerminalState& s) { Erase(s, 462, -1); },
         "mip",
         "[SERVICE_PARA]\nMIP_HOME=3232235521\n",
         {"465/0"}},
    };
    ExpectOnlyWhatWasAsked(cases);
}

TEST_F(ServParaOddValuesTest, AReadInJsonMarksTheItemsWithoutAValue) {
    // The NAM items are erased at index 0, which is the NAM that --nam 1 reads and the output
    // calls NAM_0. Items 5 and 179 are for the second read, of the others page.
    test::LockedTerminal terminal(dir.File("t"), dir.File("t.json"), kSpc, {},
                                  [](sim::TerminalState& s) {
                                      Erase(s, 43, 0);
                                      Erase(s, 34, 0);
                                      Erase(s, 259, 0);
                                      Erase(s, 5, -1);
                                      Erase(s, 179, -1);
                                  });
    CliRun run = Cli(terminal, {"--json", "params", "read", "--page", "nam", "--nam", "1", "--out",
                                dir.File("read.hcp")});
    ASSERT_EQ(run.exit, 0) << run.output;
    // The output has to be one JSON document and nothing else, since parse throws on text around
    // it.
    const auto result = nlohmann::json::parse(run.output);
    const auto& nam = result["values"]["NAM_0"];
    // The doubled braces make an object with one member, {"not_active": true}, rather than an
    // array.
    const nlohmann::json notActive = {{"not_active", true}};
    for (const char* key : {"NAM_NAME", "HOME_SID", "HOME_SID_NID_LIST"})
        EXPECT_EQ(nam[key], notActive) << key << ": " << run.output;
    // A key whose item still has a value must come as a plain string, so the marker is not simply
    // put on every key.
    EXPECT_TRUE(nam["FOREIGN_SID"].is_string()) << run.output;
    const std::string saved = test::ReadFile(dir.File("read.hcp"));
    // The line break is part of the search, so a key followed by a value does not match.
    for (const char* line : {"NAM_NAME=\n", "HOME_SID=\n", "HOME_SID_NID_LIST=\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << saved;

    run = Cli(terminal,
              {"--json", "params", "read", "--page", "others", "--out", dir.File("others.hcp")});
    ASSERT_EQ(run.exit, 0) << run.output;
    // Copied out by value, because the parsed document is a temporary that ends with this
    // statement.
    const auto others = nlohmann::json::parse(run.output)["values"]["SERVICE_PARA"];
    for (const char* key : {"SCI", "VOICE_PRIV"})
        EXPECT_EQ(others[key], notActive) << key << ": " << run.output;
    EXPECT_TRUE(others["HYBRID_PREF"].is_string()) << run.output;
    const std::string othersSaved = test::ReadFile(dir.File("others.hcp"));
    for (const char* line : {"SCI=\n", "VOICE_PRIV=\n"})
        EXPECT_NE(othersSaved.find(line), std::string::npos) << line << othersSaved;
}

TEST_F(ServParaOddValuesTest, AReadInJsonCarriesTheValuesAndWhatCannotBeShown) {
    test::LockedTerminal terminal(dir.File("t"), dir.File("t.json"), kSpc, {},
                                  [](sim::TerminalState& s) {
                                      PutValidImsi(s);
                                      // Spoils the MCC after the valid IMSI is in place, leaving
                                      // the MNC and MSIN readable.
                                      PutValue(s, 176, 0, 0, {0xFF, 0xFF});
                                  });
    CliRun run = Cli(terminal, {"--json", "params", "read", "--page", "nam", "--nam", "1", "--out",
                                dir.File("read.hcp")});
    ASSERT_EQ(run.exit, 0) << run.output;
    const auto result = nlohmann::json::parse(run.output);
    const auto& nam = result["values"]["NAM_0"];
    // The raw value is given in hex, so a caller can tell a value that cannot be shown from one
    // that is not there. The extra parentheses keep the macro from splitting its arguments at the
    // comma inside the braces.
    EXPECT_EQ(nam["IMSI_MCC"], (nlohmann::json{{"invalid", "0xffff"}})) << run.output;
    // One bad part does not hide the others: 92 in item 177 still reads as 03. It is a string,
    // which keeps the leading zero.
    EXPECT_EQ(nam["IMSI_MNC"], "03");
    EXPECT_EQ(nam["IMSI_MSIN"], "0912345678");
    EXPECT_EQ(result["values"]["SERVICE_PARA"]["CURR_NAM"], "0");
    // The saved file has no form for the raw value, so the key is left empty there, just as for an
    // item without a value.
    EXPECT_NE(test::ReadFile(dir.File("read.hcp")).find("IMSI_MCC=\n"), std::string::npos);
}

TEST_F(ServParaOddValuesTest, ListsAreWhatTheFileSays) {
    // One terminal serves all the cases, which run in order. Both lists start with three entries,
    // more than any of the files gives, so an old entry left behind would show.
    test::LockedTerminal terminal(
        dir.File("t"), dir.File("t.json"), kSpc, {}, [](sim::TerminalState& s) {
            // Each entry is a SID and a NID of two bytes each, low byte first: 100/1, 200/2 and
            // 300/3, where 44, 1 is 44 + 256.
            PutValue(s, 259, 0, 0, {100, 0, 1, 0, 200, 0, 2, 0, 44, 1, 3, 0});
            PutValue(
                s, 564, -1, 0,
                {0x19, 0xF1, 0xFF, 0xFF, 0xFF, 0x11, 0xF2, 0xFF, 0xFF, 0xFF, 0x11, 0xF9, 0xFF});
        });
    struct Case {
        std::string page;
        std::string file;
        uint16_t item;
        int index;
        std::vector<uint8_t> value;  // the first bytes of the item's value afterwards
    };
    // A list given in a file replaces the stored one; it is not merged with it. |100|1| keeps one
    // pair and sets the others to 0 and 0xFFFF, and |911|119| fills the third code with 0xFF. A
    // lone | empties the list, unlike a key left out, which leaves the item as it is.
    const Case cases[] = {
        {"nam",
         "[NAM_0]\nHOME_SID_NID_LIST=|100|1|\n",
         259,
         0,
         {100, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF}},
        {"nam", "[NAM_0]\nHOME_SID_NID_LIST=|\n", 259, 0, {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF}},
        {"others",
         "[SERVICE_PARA]\nEMERGENCY_CODES=|911|119|\n",
         564,
         -1,
         {0x19, 0xF1, 0xFF, 0xFF, 0xFF, 0x11, 0xF9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"others",
         "[SERVICE_PARA]\nEMERGENCY_CODES=|\n",
         564,
         -1,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::WriteFile(dir.File("list.hcp"), c.file);
        const CliRun run =
            Cli(terminal, {"params", "write", "--page", c.page, "--in", dir.File("list.hcp")});
        ASSERT_EQ(run.exit, 0) << run.output;
        // A copy, so it outlives the temporary state it is taken from. An item that is missing
        // makes at() throw.
        const sim::NvData data = terminal.State().nv.Items().at({c.item, c.index});
        // Skips the index byte of an item kept per NAM, so the expected bytes hold the value
        // alone.
        const size_t start = c.index >= 0 ? 1 : 0;
        EXPECT_EQ(std::vector<uint8_t>(
                      data.begin() + static_cast<std::ptrdiff_t>(start),
                      data.begin() + static_cast<std::ptrdiff_t>(start + c.value.size())),
                  c.value);
    }
}

}  // namespace
}  // namespace pst
