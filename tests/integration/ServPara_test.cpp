// The service parameter transfers against the virtual terminal over a pseudo-terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "CoreCode/ErrorText.h"
#include "integration/SimFixture.h"
#include "logging/TextTable.h"
#include "servpara/MipTransfer.h"
#include "servpara/NamTransfer.h"
#include "servpara/OthersTransfer.h"
#include "servpara/PrlFile.h"
#include "servpara/TableTransfer.h"
#include "servpara/TransferCodes.h"
#include "sim/FactoryNv.h"
#include "support/LockedTerminal.h"

namespace pst {
namespace {

using test::SimFixture;
using NamText = NamFields::Text;
using OthersText = OthersPageModel::Text;
using OthersCheck = OthersPageModel::Check;
using MipText = MipPageModel::Text;

// The SPC that StartTerminal gives the simulated terminal. A test that wants a wrong one uses
// other digits of the same form, such as "654321" or "000000".
constexpr const char* kSpc = "123456";
// The 19 items kept per NAM, in the order in which a write is expected to send them. The failure
// tests compare the changed items with a leading part of this list, so moving an entry changes
// what they expect.
constexpr uint16_t kNamItems[] = {176, 177, 32,  33, 264, 265, 262, 263, 20, 21,
                                  10,  37,  259, 43, 215, 285, 34,  35,  36};
// Twelve items come before it, so a write that stops at item 259 must leave exactly those 12
// changed.
constexpr size_t kSidNidItemPosition = 12;  // item 259, the 13th

using Sections = std::map<std::string, std::map<std::string, std::string>>;

// The keys of a parameter file by section, as the file holds them.
Sections ReadKeys(const std::string& path) {
    // The key ends at the first '=', so a value may hold further ones. Nothing is trimmed, a
    // repeated key keeps its last value, and keys ahead of any "[...]" line land under the empty
    // section name. A file that can't be opened gives an empty map, so callers check the number of
    // keys before they compare two files.
    Sections sections;
    std::ifstream in(path);
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.starts_with("[")) {
            section = line.substr(1, line.find(']') - 1);
        } else if (auto eq = line.find('='); eq != std::string::npos) {
            sections[section][line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return sections;
}

// Stands in for the user when a profile is added, so that a question can't hold up
// MipPageModel::Add.
class YesQuestion : public IQuestion {
public:
    bool AskYesNo(uint32_t, uint32_t) override { return true; }
};

// Runs the transfers against a simulated terminal whose state lives in a JSON file. StartTerminal
// writes the file and starts the simulator on it, a transfer changes the state over the link, and
// Terminal() loads the file again to see what arrived. Comparing that with the copy in factory
// shows which items a transfer touched.
class ServParaTest : public SimFixture {
protected:
    // A terminal with its factory values that refuses writes until the SPC is given.
    void StartTerminal(sim::FaultOptions faults = {},
                       const std::function<void(sim::TerminalState&)>& adjust = {}) {
        sim::SimOptions options;
        options.state.spc = kSpc;
        options.state.nv.ReplaceValues(sim::FactoryNvItems());
        // adjust runs after the factory values are in place, so it can overwrite them, and before
        // the save and the copy below. What it puts in is therefore part of the baseline and
        // doesn't count as a change later.
        if (adjust) adjust(options.state);
        options.statePath = dir.File("terminal.json");
        options.state.Save(options.statePath);
        // The copy has to be taken here, because options is moved into the simulator further down.
        factory = options.state;
        options.spcLock = true;
        options.faults = std::move(faults);
        StartSim(std::move(options));
        OpenLinkOnly();
    }
    // Loads the file at every call, so a state held in a variable doesn't follow later writes.
    // Call it again after each transfer.
    sim::TerminalState Terminal() const {
        return sim::TerminalState::Load(dir.File("terminal.json"));
    }
    // Index -1 is the key of an item that isn't kept per NAM or per slot. An item the terminal
    // doesn't hold comes back as a value-initialized buffer instead of failing, so absent and
    // zero-filled items compare equal.
    static sim::NvData Item(const sim::TerminalState& state, uint16_t item, int index = -1) {
        const auto& items = state.nv.Items();
        const auto it = items.find({item, index});
        return it == items.end() ? sim::NvData{} : it->second;
    }
    // The NAM items of one NAM that the terminal holds with other values than at the start.
    std::vector<uint16_t> ChangedNamItems(int nam) const {
        const auto now = Terminal();
        std::vector<uint16_t> changed;
        // The walk follows kNamItems, so the result is in that order whatever the order of the
        // writes. A result equal to the first n entries means that these n changed and no later
        // one did.
        for (uint16_t item : kNamItems)
            if (Item(now, item, nam) != Item(factory, item, nam)) changed.push_back(item);
        return changed;
    }
    // The transfers report failure by throwing a bare uint32_t. This turns it into a value to
    // compare, with 0 for an action that ended normally. Exceptions of other types pass through
    // and fail the test.
    uint32_t CodeOf(const std::function<void()>& action) {
        try {
            action();
        } catch (uint32_t code) {
            return code;
        }
        return 0;
    }

    // The terminal's state at the last StartTerminal, including what adjust put in. A test that
    // starts the terminal again gets a new baseline.
    sim::TerminalState factory;
    // Bound to the control object of the base class, which is constructed before this member. It
    // serves every terminal that a test starts.
    TableTransfer table{control};
};

// Fills every field of a NAM page with values unlike the factory's.
void FillNamPage(NamFields& page, int seed) {
    // ChangedNamItems sees a write only by a difference, so a value equal to the factory's would
    // look like an item that was never sent. The ASSERT macros need a function returning void, and
    // a failure here leaves this function only, not the calling test.
    const std::pair<NamText, std::string> texts[] = {
        {NamText::kImsiMcc, "460"},
        {NamText::kImsiMnc, "03"},
        {NamText::kImsiMsin, "0912345678"},
        {NamText::kTimsiMcc, "311"},
        {NamText::kTimsiMnc, "12"},
        {NamText::kTimsiMsin, "5550001234"},
        {NamText::kPriChA, "100"},
        {NamText::kPriChB, "2047"},
        {NamText::kSecChA, "1"},
        {NamText::kSecChB, "1999"},
        {NamText::kAoc, "5"},
        {NamText::kMdn, "13800138000"},
        {NamText::kNamName, "Field " + std::to_string(seed)},
    };
    for (const auto& [field, text] : texts) ASSERT_TRUE(page.EnterText(field, text));
    ASSERT_TRUE(page.Select(NamFields::Choice::kPrefMode, 1));
    ASSERT_TRUE(page.Select(NamFields::Choice::kHomePage, 3));
    ASSERT_TRUE(page.Select(NamFields::Choice::kHomeOrig, 2));
    ASSERT_TRUE(page.Select(NamFields::Choice::kRoamOrig, 0));
    page.SetChecked(NamFields::Check::kEnableEvrc, false);
    page.SetChecked(NamFields::Check::kHomeSid, true);
    page.SetChecked(NamFields::Check::kForeignSid, false);
    page.SetChecked(NamFields::Check::kForeignNid, true);
    // Each row gets its own pair, so exchanged rows or columns would show: with seed 1 the first
    // row holds 100 and 65535, the second 101 and 65534.
    for (size_t row = 0; row < NamFields::kRows; ++row) {
        ASSERT_TRUE(page.EnterCell(row, 0, std::to_string(seed * 100 + row)));
        ASSERT_TRUE(page.EnterCell(row, 1, std::to_string(65535 - row)));
    }
}

// Takes the values round the full circle: page, file, second page, terminal, third page, second
// file. Each stage has its own model, so a value can reach the last file only by way of the
// terminal.
TEST_F(ServParaTest, NamFileWrittenAndReadBackGivesTheSameKeys) {
    for (int nam : {0, 1}) {
        SCOPED_TRACE(nam);
        // Each pass starts from a new terminal, so the second NAM is also compared with factory
        // values and not with what the first pass wrote.
        StartTerminal();
        NamPageModel source;
        source.SelectTab(static_cast<size_t>(nam));
        FillNamPage(source.Page(static_cast<size_t>(nam)), nam + 1);
        // The current NAM is set to 1 in both passes, also when NAM 0 is the one being written.
        // That keeps the current NAM apart from the tab on show.
        ASSERT_TRUE(source.SelectCurNam(1));
        const std::string written = dir.File("written.hcp");
        ASSERT_TRUE(source.ExportFile(written));

        NamPageModel writer;
        ASSERT_TRUE(writer.ImportFile(written).refused.empty());
        writer.SelectTab(static_cast<size_t>(nam));
        NamTransfer writeNam(control, writer);
        writeNam.SetSpc(kSpc);
        table.WriteCurrentTable(kSpc, writeNam);

        // Every item went out with the NAM's index as its prefix: the other NAM is untouched.
        EXPECT_EQ(ChangedNamItems(nam).size(), std::size(kNamItems));
        // For nam 0 this looks at NAM 1, and the other way round.
        EXPECT_TRUE(ChangedNamItems(1 - nam).empty());
        EXPECT_EQ(Item(Terminal(), 40)[0], 1);

        // A new model holds none of the written values, so what it exports later was read from the
        // terminal.
        NamPageModel reader;
        reader.SelectTab(static_cast<size_t>(nam));
        NamTransfer readNam(control, reader);
        readNam.SetSpc(kSpc);
        table.ReadCurrentTable(kSpc, readNam);
        const std::string readBack = dir.File("read.hcp");
        ASSERT_TRUE(reader.ExportFile(readBack));

        const std::string section = nam == 0 ? "NAM_0" : "NAM_1";
        auto expected = ReadKeys(written), actual = ReadKeys(readBack);
        // Without this count two missing sections would compare as equal, since operator[] creates
        // an empty one for an unknown name.
        ASSERT_EQ(expected[section].size(), 22u);
        EXPECT_EQ(actual[section], expected[section]);
        EXPECT_EQ(actual["SERVICE_PARA"]["CURR_NAM"], "1");
        // The link is closed and the server stopped by hand because the next pass starts both
        // again within the same test. TearDown does this only after the last pass.
        control.Link().Close();
        server->Stop();
    }
}

// Covers the fields a page doesn't show: the read has to store them in the record so that a later
// write can send them along with the edited ones.
TEST_F(ServParaTest, ReadReplacesTheWorkingRecordAndTheHiddenFieldsTravelBack) {
    StartTerminal();
    NamPageModel model;
    NamTransfer nam(control, model);
    nam.SetSpc(kSpc);
    table.ReadCurrentTable(kSpc, nam);
    EXPECT_EQ(model.Page(0).GetText(NamText::kImsiMcc), "310");
    EXPECT_EQ(model.Page(0).GetText(NamText::kPriChB), "384");
    EXPECT_EQ(model.Page(0).GetText(NamText::kNamName), "NAM1");
    EXPECT_EQ(model.Page(0).Cell(0, 0), "4145");
    const uint16_t sid = model.Record(0).homeSidNid[0].sid;  // collected into the set's record
    EXPECT_EQ(sid, 4145);
    // Entry 1 of the AOC and of the flags is not shown; a write sends it back as it was read.
    ASSERT_TRUE(model.Page(0).EnterText(NamText::kAoc, "9"));
    // The terminal holds two flags in item 34. This changes the one shown, and the checks after
    // the write expect the other to keep its 1.
    model.Page(0).SetChecked(NamFields::Check::kHomeSid, false);
    table.WriteCurrentTable(kSpc, nam);
    // Byte 0 is the NAM's index. Byte 1 is the value not shown and keeps its 7, while byte 2 takes
    // the 9 entered above.
    EXPECT_EQ(Item(Terminal(), 37, 0)[1], 7);
    EXPECT_EQ(Item(Terminal(), 37, 0)[2], 9);
    EXPECT_EQ(Item(Terminal(), 34, 0)[1], 1);
    EXPECT_EQ(Item(Terminal(), 34, 0)[2], 0);
}

// A table transfer isn't undone when it fails. The items ahead of the failing one stay written,
// nothing after it is sent, and the code of that item reaches the caller.
TEST_F(ServParaTest, AFailedItemStopsTheSequenceAndWhatWentBeforeStays) {
    struct Case {
        const char* name;
        sim::FaultOptions faults;
        uint32_t code;
        size_t written;  // NAM items written before the failure
    };
    sim::FaultOptions readOnly;
    // This fault is tied to the item, not to the direction: item 259 gets status 7 when it is
    // written and again when it is read.
    readOnly.nvStatus.push_back({259, 7, 0});
    sim::FaultOptions refused;
    // This fault is tied to the write request, so reads still succeed in this case.
    refused.errors.push_back({0x27, std::nullopt, 0x14, 0});
    const Case cases[] = {
        {"NV status 7 on the 13th item", readOnly, 1056, kSidNidItemPosition},
        {"error response to every write", refused, 1004, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartTerminal(c.faults);
        NamPageModel model;
        FillNamPage(model.Page(0), 3);
        ASSERT_TRUE(model.SelectCurNam(1));
        NamTransfer nam(control, model);
        nam.SetSpc(kSpc);
        EXPECT_EQ(CodeOf([&] { table.WriteCurrentTable(kSpc, nam); }), c.code);
        // For the first case these are the 12 items from 176 to 37. For the second c.written is 0
        // and the list is empty.
        const std::vector<uint16_t> before(std::begin(kNamItems),
                                           std::begin(kNamItems) + c.written);
        EXPECT_EQ(ChangedNamItems(0), before);
        EXPECT_EQ(Item(Terminal(), 40)[0], 0);  // the current NAM is not written after a failure

        // A read that fails keeps the set's record and does not read the current NAM.
        model.Record(0).primaryChannelA = 1234;
        // In the first case the read stops at item 259 with the same 1056. In the second only
        // writes are refused, so the read runs to its end and gives 0; the record is then
        // replaced, and the checks below don't apply.
        EXPECT_EQ(CodeOf([&] { table.ReadCurrentTable(kSpc, nam); }), c.written ? c.code : 0);
        if (c.written) {
            const uint16_t channel = model.Record(0).primaryChannelA;
            EXPECT_EQ(channel, 1234);
            // The terminal still holds 0 as its current NAM, so the 1 selected above would be gone
            // if the read had fetched it.
            EXPECT_EQ(model.CurrentNam(), 1);
        }
        control.Link().Close();
        server->Stop();
    }
}

// Unlike a refused item, a cut line gives no answer at all. The test asks for three things: the
// write ends, its code has a text for the user, and the items on the terminal are an unbroken
// leading part of the list.
TEST_F(ServParaTest, ACutLineEndsTheWriteWithACodeAndKeepsWhatWasWritten) {
    sim::FaultOptions faults;
    // The cut has to fall after the first NAM item and before the last, which the two ASSERTs on
    // changed.size() check. More or less traffic ahead of the items moves that point, and this
    // number then needs adjusting.
    faults.unplugAfter = 3000;  // in the middle of the NAM items
    // The line stays gone, so the write can't pick up again after a reconnect.
    faults.replug = false;
    StartTerminal(faults);
    NamPageModel model;
    FillNamPage(model.Page(0), 4);
    NamTransfer nam(control, model);
    nam.SetSpc(kSpc);
    const uint32_t code = CodeOf([&] { table.WriteCurrentTable(kSpc, nam); });
    // Any nonzero code will do here; the test doesn't fix which one a cut line gives.
    EXPECT_NE(code, 0u);
    TextTable::Instance().SetFiles(PST_SOURCE_DIR "/res/ResoueID.dat",
                                   PST_SOURCE_DIR "/res/Resouce.dat");
    // A text of the form "Error 1234" is taken as a sign that the table has no entry for the code,
    // which is why the resource files are loaded first.
    EXPECT_NE(ErrorText(code), "Error " + std::to_string(code)) << "no text for " << code;
    const auto changed = ChangedNamItems(0);
    ASSERT_FALSE(changed.empty());
    ASSERT_LT(changed.size(), std::size(kNamItems));
    EXPECT_EQ(changed,
              std::vector<uint16_t>(std::begin(kNamItems), std::begin(kNamItems) + changed.size()));
}

// Sends the same SPC down two paths, the table read and the A-KEY write, and expects a different
// code from each when the terminal turns the SPC down.
TEST_F(ServParaTest, SpcCodes) {
    StartTerminal();
    NamPageModel namModel;
    NamTransfer nam(control, namModel);
    OthersPageModel others;
    // The A-KEY has to be acceptable in itself. Otherwise its own code could hide that of the SPC,
    // and the last case couldn't end in 0.
    ASSERT_TRUE(others.EnterText(OthersText::kAKey, "01234567890123456789"));
    OthersTransfer othersTransfer(control, others);
    struct Case {
        const char* spc;
        uint32_t readTable;  // "Read Current Table"
        uint32_t akey;       // the A-KEY's own SPC step
    };
    // Five characters, seven characters and a letter each break the form of six digits and give
    // kErrSpcInvalid on both paths. "654321" has the right form but isn't the terminal's SPC: the
    // table read then gives kErrWindowSpcRejected, while the A-KEY step gives kErrSpcInvalid as it
    // does for a malformed one.
    const Case cases[] = {
        {"", kErrSpcEmpty, kErrSpcEmpty},
        {"12345", kErrSpcInvalid, kErrSpcInvalid},
        {"1234567", kErrSpcInvalid, kErrSpcInvalid},
        {"12a456", kErrSpcInvalid, kErrSpcInvalid},
        {"654321", kErrWindowSpcRejected, kErrSpcInvalid},
        {kSpc, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spc);
        // The table takes the SPC as an argument and the page transfer keeps its own, so both get
        // the same one in each case.
        nam.SetSpc(c.spc);
        othersTransfer.SetSpc(c.spc);
        EXPECT_EQ(CodeOf([&] { table.ReadCurrentTable(c.spc, nam); }), c.readTable);
        EXPECT_EQ(CodeOf([&] { othersTransfer.WriteAKey(); }), c.akey);
    }
    // Past the window's check, the page's own unlock tells a rejected SPC apart.
    nam.SetSpc("654321");
    // Called directly, ReadNam does its own unlock without the table's check ahead of it, and so
    // its code differs from the one in the cases above.
    EXPECT_EQ(CodeOf([&] { nam.ReadNam(0); }), kErrSpcRejected);
}

// A lost answer must not be reported as a wrong SPC, and must not lead to a silent second attempt.
// The user decides whether to try again.
TEST_F(ServParaTest, ALostSpcAnswerIsNotAWrongSpcAndIsNotSentAgain) {
    // The terminal takes the first SPC it is sent; only its answer is lost.
    sim::FaultOptions faults;
    faults.lostAnswers.push_back(sim::LostAnswerFault::Parse("41:1"));
    StartTerminal(faults);
    OthersPageModel model;
    OthersTransfer others(control, model);
    others.SetSpc(kSpc);
    // Sent again, the SPC would have been answered: the action fails on the one lost answer.
    EXPECT_EQ(CodeOf([&] { others.ClearMru(); }), kErrSpcNoAnswer);
    // ClearMru gives up at the unlock, so item 945 is as it was at the start.
    EXPECT_EQ(Item(Terminal(), 945), Item(factory, 945));
    // Only one answer is lost, so the same action succeeds when it is started anew.
    EXPECT_EQ(CodeOf([&] { others.ClearMru(); }), 0u);
}

// nam is given no SPC here and WriteCurrentNam doesn't unlock by itself. Whether a write gets
// through depends only on the unlock calls that the test makes.
TEST_F(ServParaTest, TheTerminalRefusesWritesUntilUnlocked) {
    StartTerminal();
    NamPageModel model;
    NamTransfer nam(control, model);
    // Held to the end of the test, because the calls below talk to the terminal directly. The
    // reset also runs under it.
    MainControlLock lock(control);
    // Error response 0x42: the link's code 1003.
    EXPECT_EQ(CodeOf([&] { nam.WriteCurrentNam(1); }), 1003u);
    // The refusal has to leave the item unchanged, not just return a code.
    EXPECT_EQ(Item(Terminal(), 40)[0], 0);
    ASSERT_TRUE(control.DIAG_UnlockSPC(kSpc, nullptr));
    EXPECT_EQ(CodeOf([&] { nam.WriteCurrentNam(1); }), 0u);
    EXPECT_EQ(Item(Terminal(), 40)[0], 1);
    // A wrong SPC locks it again, and so does a reset.
    EXPECT_FALSE(control.DIAG_UnlockSPC("000000", nullptr));
    // The value 0 differs from the stored 1, so a write that slipped through would show in the
    // last check.
    EXPECT_EQ(CodeOf([&] { nam.WriteCurrentNam(0); }), 1003u);
    ASSERT_TRUE(control.DIAG_UnlockSPC(kSpc, nullptr));
    table.ResetTerminal();
    EXPECT_EQ(CodeOf([&] { nam.WriteCurrentNam(0); }), 1003u);
    // Still the 1 from the unlocked write: neither of the two refused attempts to store 0 took
    // effect.
    EXPECT_EQ(Item(Terminal(), 40)[0], 1);
}

// With an empty profile list the general items still go out, but no profile slot may be cleared or
// overwritten.
TEST_F(ServParaTest, MipWithoutProfilesSendsOnlyTheGeneralItems) {
    StartTerminal();
    MipPageModel model;  // no profiles
    ASSERT_TRUE(model.Select(MipPageModel::Choice::kMode, 2));
    ASSERT_TRUE(model.EnterText(MipText::kRraTime, "33"));
    MipTransfer mip(control, model);
    table.WriteCurrentTable(kSpc, mip);
    const auto now = Terminal();
    EXPECT_EQ(Item(now, 463)[0], 0);
    EXPECT_EQ(Item(now, 459)[0], 2);
    EXPECT_EQ(Item(now, 462)[0], 33);
    // Items 465 and 466 exist once per slot, the first for the profile and the second for its
    // shared secrets. All six slots are compared with the start.
    for (int slot = 0; slot < 6; ++slot) {
        EXPECT_EQ(Item(now, 465, slot), Item(factory, 465, slot)) << slot;
        EXPECT_EQ(Item(now, 466, slot), Item(factory, 466, slot)) << slot;
    }
}

// The same circle as for the NAM page, with one difference: the shared secrets go to the terminal
// only and are left out of the comparison of the files.
TEST_F(ServParaTest, MipFileWithAProfileWrittenAndReadBackGivesTheSameKeys) {
    StartTerminal();
    MipPageModel source;
    ASSERT_TRUE(source.Select(MipPageModel::Choice::kMode, 2));
    ASSERT_TRUE(source.Select(MipPageModel::Choice::kRetryInterval, 4));
    ASSERT_TRUE(source.Select(MipPageModel::Choice::kMnHa, 1));
    ASSERT_TRUE(source.Select(MipPageModel::Choice::kQcDrs, 1));
    ASSERT_TRUE(source.Select(MipPageModel::Choice::kActive, 1));
    ASSERT_TRUE(source.EnterText(MipText::kRetryNum, "1"));
    ASSERT_TRUE(source.EnterText(MipText::kRraTime, "40"));
    ASSERT_TRUE(source.EnterText(MipText::kNai, "tech@example.net"));
    ASSERT_TRUE(source.EnterText(MipText::kHaSpi, "ab12"));
    ASSERT_TRUE(source.EnterText(MipText::kAaaSpi, "1f"));
    // Addresses are numbers with the first part in the highest byte: 0xC0A80001 is C0, A8, 00, 01,
    // which the profile list shows as 192.168.0.1.
    source.SetAddress(MipPageModel::Address::kHome, 0xC0A80001);
    source.SetAddress(MipPageModel::Address::kPriHa, 0x0A000001);
    source.SetChecked(MipPageModel::Check::kProfileEnable, true);
    source.SetChecked(MipPageModel::Check::kRevTunnel, false);
    const std::string written = dir.File("mip.hcp");
    ASSERT_TRUE(source.ExportFile(written));

    MipPageModel writer;
    ASSERT_TRUE(writer.ImportFile(written).refused.empty());
    // The secrets are entered after the import and only on this model, so the file exported above
    // was made without them. The file read back can match it only if no secret returns from the
    // terminal.
    ASSERT_TRUE(writer.EnterText(MipText::kHaSs, "ha-secret"));
    ASSERT_TRUE(writer.EnterText(MipText::kAaaSs, "aaa-secret"));
    YesQuestion yes;
    // Add turns the entered fields into a row of the profile list. Without a row the write would
    // send the general items alone.
    ASSERT_EQ(writer.Add(yes), MipPageModel::AddResult::kAdded);
    MipTransfer writeMip(control, writer);
    table.WriteCurrentTable(kSpc, writeMip);
    // The shared secrets go to the terminal after the slot, with a zero at the end.
    const auto secret = Item(Terminal(), 466, 0);
    // Byte 0 is the slot and byte 1 the length, 9 for "ha-secret", with the text from byte 2 on.
    EXPECT_EQ(secret[1], 9);
    EXPECT_EQ(std::string(secret.begin() + 2, secret.begin() + 11), "ha-secret");
    // The first secret has a fixed room of 16 bytes, 2 to 17, so the second length is at byte 18
    // however short the first text is. "aaa-secret" has 10 characters and takes bytes 19 to 28.
    EXPECT_EQ(secret[18], 10);
    EXPECT_EQ(std::string(secret.begin() + 19, secret.begin() + 29), "aaa-secret");
    EXPECT_EQ(Item(Terminal(), 714)[0], 1);

    MipPageModel reader;
    MipTransfer readMip(control, reader);
    table.ReadCurrentTable(kSpc, readMip);
    ASSERT_EQ(reader.Rows().size(), 1u);
    EXPECT_EQ(reader.Rows()[0][2], "tech@example.net");
    EXPECT_EQ(reader.Rows()[0][6], "192.168.0.1");
    // The export works on the entry fields, as it did for source without an Add. The row that was
    // read has to be opened for editing first.
    ASSERT_TRUE(reader.SelectRow(0));
    ASSERT_TRUE(reader.Edit());
    EXPECT_TRUE(reader.GetText(MipText::kHaSs).empty());  // never read back
    const std::string readBack = dir.File("back.hcp");
    ASSERT_TRUE(reader.ExportFile(readBack));
    EXPECT_EQ(ReadKeys(readBack)["SERVICE_PARA"], ReadKeys(written)["SERVICE_PARA"]);
}

// A read doesn't bring the secrets to the page, so the page has none to send back. A write after
// an edit must therefore leave the stored ones alone and not replace them with empty ones.
TEST_F(ServParaTest, MipReadEditWriteKeepsTheSharedSecrets) {
    StartTerminal({},
                  [](sim::TerminalState& s) { test::PutSharedSecrets(s, 0, "ha-ss", "aaa-ss"); });
    MipPageModel model;
    MipTransfer mip(control, model);
    table.ReadCurrentTable(kSpc, mip);
    ASSERT_EQ(model.Rows().size(), 1u);
    ASSERT_TRUE(model.SelectRow(0));
    ASSERT_TRUE(model.Edit());
    ASSERT_TRUE(model.EnterText(MipText::kNai, "edited@example.net"));
    YesQuestion yes;
    // Add gives kUpdated because the row was opened with Edit; a new profile would give kAdded.
    ASSERT_EQ(model.Add(yes), MipPageModel::AddResult::kUpdated);
    table.WriteCurrentTable(kSpc, mip);
    EXPECT_EQ(Item(Terminal(), 465, 0)[2], 'e');  // the edit went out
    // factory was copied after PutSharedSecrets had run, so it holds "ha-ss" and "aaa-ss", and
    // equality means that both survived.
    EXPECT_EQ(Item(Terminal(), 466, 0), Item(factory, 466, 0));
}

// Emergency rows 1 and 2 stay empty between the two codes, so the round trip also shows that a gap
// in the list is kept and the rows don't move up.
void FillOthersPage(OthersPageModel& page) {
    page.SetChecked(OthersCheck::kScpRelease0, true);
    page.SetChecked(OthersCheck::kHybridPref, false);
    page.SetChecked(OthersCheck::kEnableEcc, true);
    ASSERT_TRUE(page.Select(OthersPageModel::Choice::kVoicePriv, 1));
    ASSERT_TRUE(page.Select(OthersPageModel::Choice::kCdmaRx, 0));
    ASSERT_TRUE(page.Select(OthersPageModel::Choice::kHdrRx, 0));
    ASSERT_TRUE(page.EnterText(OthersText::kSci, "5"));
    ASSERT_TRUE(page.EnterText(OthersText::kDsCode, "*99#"));
    ASSERT_TRUE(page.EnterEmergencyRow(0, "110"));
    ASSERT_TRUE(page.EnterEmergencyRow(3, "12#"));
}

TEST_F(ServParaTest, OthersFileWrittenAndReadBackGivesTheSameKeys) {
    StartTerminal();
    OthersPageModel source;
    FillOthersPage(source);
    const std::string written = dir.File("others.hcp");
    ASSERT_TRUE(source.ExportFile(written));

    OthersPageModel writer;
    ASSERT_TRUE(writer.ImportFile(written).refused.empty());
    OthersTransfer writeOthers(control, writer);
    table.WriteCurrentTable(kSpc, writeOthers);
    // The DS code goes out with its two words set to 4.
    const auto ds = Item(Terminal(), 930);
    // The four characters and a closing zero fill bytes 0 to 4. The two words follow with the low
    // byte first, so each appears as 4, 0.
    EXPECT_EQ(std::vector<uint8_t>(ds.begin(), ds.begin() + 9),
              (std::vector<uint8_t>{'*', '9', '9', '#', 0, 4, 0, 4, 0}));

    OthersPageModel reader;
    // A read takes the emergency list only while this box is checked. Left unchecked, the list
    // would be missing from the second file.
    reader.SetChecked(OthersCheck::kEnableEcc, true);
    OthersTransfer readOthers(control, reader);
    table.ReadCurrentTable(kSpc, readOthers);
    const std::string readBack = dir.File("back.hcp");
    ASSERT_TRUE(reader.ExportFile(readBack));
    auto expected = ReadKeys(written);
    // As for the NAM file, the count keeps two empty sections from passing as equal.
    ASSERT_EQ(expected["SERVICE_PARA"].size(), 11u);
    EXPECT_EQ(ReadKeys(readBack)["SERVICE_PARA"], expected["SERVICE_PARA"]);
}

TEST_F(ServParaTest, OthersSendNamesAndEmergencyCodesOnlyWhenGiven) {
    // The order has to match names and fields below, since one index runs through all three: EVDO
    // user, EVDO password, PPP user, PPP password.
    static constexpr uint16_t kAuthItems[] = {1194, 1192, 910, 906};
    // Fills the items with 0xEE before the start, so that an item left alone can be told from one
    // overwritten with zeros or an empty text.
    auto sentinel = [](sim::TerminalState& s) {
        sim::NvData mark;
        mark.fill(0xEE);
        for (uint16_t item : kAuthItems) s.nv.Put({item, -1}, mark);
        s.nv.Put({564, -1}, mark);
    };
    struct Case {
        const char* name;
        bool withNames;
        bool emergency;
    };
    const Case cases[] = {{"empty names, codes off", false, false},
                          {"names, codes on", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartTerminal({}, sentinel);
        OthersPageModel page;
        FillOthersPage(page);
        page.SetChecked(OthersCheck::kEnableEcc, c.emergency);
        const std::string names[] = {"evdo-user", "evdo-pw", "ppp-user", "p"};
        if (c.withNames) {
            const OthersText fields[] = {OthersText::kEvdoUser, OthersText::kEvdoPassword,
                                         OthersText::kPppUser, OthersText::kPppPassword};
            for (size_t i = 0; i < 4; ++i) ASSERT_TRUE(page.EnterText(fields[i], names[i]));
        }
        OthersTransfer others(control, page);
        table.WriteCurrentTable(kSpc, others);
        const auto now = Terminal();
        for (size_t i = 0; i < 4; ++i) {
            const auto stored = Item(now, kAuthItems[i]);
            if (!c.withNames) {
                // The copy in factory already has the 0xEE fill, so equality means that an empty
                // name wasn't sent at all.
                EXPECT_EQ(stored, Item(factory, kAuthItems[i])) << kAuthItems[i];
                continue;
            }
            // A length prefix, then the text.
            EXPECT_EQ(stored[0], names[i].size());
            // For "evdo-user" byte 0 is 9 and the text takes bytes 1 to 9.
            EXPECT_EQ(std::string(stored.begin() + 1, stored.begin() + 1 + names[i].size()),
                      names[i]);
        }
        // Compares two truths: item 564 must be unchanged exactly when the codes are off, and must
        // have changed when they are on.
        EXPECT_EQ(Item(now, 564) == Item(factory, 564), !c.emergency);

        // Read back: the names come, the passwords never; with the codes off the list stays.
        OthersPageModel reader;
        reader.SetChecked(OthersCheck::kEnableEcc, c.emergency);
        // These two entries are what the page held before the read. The password must survive in
        // both cases, the "999" only with the codes off.
        ASSERT_TRUE(reader.EnterText(OthersText::kEvdoPassword, "kept"));
        ASSERT_TRUE(reader.EnterEmergencyRow(9, "999"));
        reader.Collect();
        OthersTransfer readOthers(control, reader);
        table.ReadCurrentTable(kSpc, readOthers);
        // Where no names were written, the length byte is the fill itself, 0xEE or 238. The reader
        // is expected to stop at 127 characters and not to follow that length.
        const std::string untouched(127, '\xEE');
        EXPECT_EQ(reader.GetText(OthersText::kEvdoUser), c.withNames ? names[0] : untouched);
        EXPECT_EQ(reader.GetText(OthersText::kPppUser), c.withNames ? names[2] : untouched);
        EXPECT_EQ(reader.GetText(OthersText::kEvdoPassword), "kept");
        EXPECT_EQ(reader.EmergencyRow(0), c.emergency ? "110" : "");
        // With the codes on, the terminal's list replaces the whole page list. Row 9 was empty
        // when it was written, so the "999" goes.
        EXPECT_EQ(reader.EmergencyRow(9), c.emergency ? "" : "999");
        control.Link().Close();
        server->Stop();
    }
}

// The checksum covers the body only and is appended with the high byte first, so 300 bytes become
// 302.
std::vector<uint8_t> PrlWithCrc(std::vector<uint8_t> body) {
    const uint16_t crc = Crc16Genibus(body);
    body.push_back(static_cast<uint8_t>(crc >> 8));
    body.push_back(static_cast<uint8_t>(crc));
    return body;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // when the function returns. Binary mode keeps bytes that look like line ends from being
    // translated.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST_F(ServParaTest, PrlFileGoesInWholeAndComesBack) {
    StartTerminal();
    OthersPageModel page;
    OthersTransfer others(control, page);
    others.SetSpc(kSpc);
    std::vector<uint8_t> body(300);
    // 13 is odd, so the first 256 entries take every byte value once, and values with a meaning in
    // the transmission framing are among them.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 13);
    const auto prl = PrlWithCrc(body);
    WriteBytes(dir.File("good.prl"), prl);
    others.WritePrl(dir.File("good.prl"));
    EXPECT_EQ(Terminal().prl.data, prl);
    EXPECT_EQ(others.ReadPrl(), prl);

    auto bad = prl;
    // Turning over the lowest bit of the last byte leaves the body intact and makes only the
    // checksum wrong.
    bad.back() ^= 1;
    WriteBytes(dir.File("bad.prl"), bad);
    EXPECT_EQ(CodeOf([&] { others.WritePrl(dir.File("bad.prl")); }), 25003u);
    EXPECT_EQ(CodeOf([&] { others.WritePrl(dir.File("missing.prl")); }), 20017u);
    // Neither failed attempt may disturb the PRL already on the terminal.
    EXPECT_EQ(Terminal().prl.data, prl);

    // In a table write the items go first, then the file is checked.
    FillOthersPage(page);
    page.SetChecked(OthersCheck::kUsePrlFile, true);
    ASSERT_TRUE(page.EnterText(OthersText::kPrlPath, dir.File("bad.prl")));
    EXPECT_EQ(CodeOf([&] { table.WriteCurrentTable(kSpc, others); }), 25003u);
    // This is the 5 that FillOthersPage enters for kSci. Finding it on the terminal shows that the
    // items were written although the call ended with the file's code.
    EXPECT_EQ(Item(Terminal(), 5)[0], 5);
}

TEST_F(ServParaTest, NoPrlOnTheTerminalIsAResultCode) {
    StartTerminal();
    OthersPageModel page;
    OthersTransfer others(control, page);
    others.SetSpc(kSpc);
    const uint32_t code = CodeOf([&] { others.ReadPrl(); });
    // ResultOf has a meaning only for a code that carries a result, so this has to hold before the
    // next check.
    ASSERT_TRUE(CarriesResultCode(code));
    EXPECT_EQ(ResultOf(code), kResultPrlInvalid);
}

TEST_F(ServParaTest, AKeyAndMru) {
    StartTerminal({}, [](sim::TerminalState& s) {
        sim::NvData mru;
        // A fill other than zero, so that clearing item 945 makes a visible difference.
        mru.fill(0x5A);
        s.nv.Put({945, -1}, mru);
    });
    OthersPageModel page;
    OthersTransfer others(control, page);
    others.SetSpc(kSpc);
    // stored is looked at only when code is 0; a refused key is checked against what the terminal
    // held before.
    struct Case {
        AKeyFormat format;
        const char* text;
        uint32_t code;
        uint64_t stored;
    };
    // The first key is 2^64 - 1, the largest that fits. The next is one more and also has 20
    // digits, so it passes the length check and has to be caught by its value; wrapped, it would
    // be stored as 0.
    const Case cases[] = {
        {AKeyFormat::kDecimal, "18446744073709551615", 0, 0xFFFFFFFFFFFFFFFFull},
        {AKeyFormat::kDecimal, "18446744073709551616", kErrAKeyTooLarge, 0},  // not wrapped
        {AKeyFormat::kDecimal, "1234", kErrAKeyLength, 0},
        {AKeyFormat::kHex, "0123456789abcdef", 0, 0x0123456789ABCDEFull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        page.SetAKeyFormat(c.format);
        ASSERT_TRUE(page.EnterText(OthersText::kAKey, c.text));
        // Read anew for each case, because an accepted key changes the item: the refused second
        // key has to leave the all-ones key of the first in place.
        const auto before = Item(Terminal(), 25, 0);
        EXPECT_EQ(CodeOf([&] { others.WriteAKey(); }), c.code);
        const auto after = Item(Terminal(), 25, 0);
        if (c.code) {
            EXPECT_EQ(after, before);
            continue;
        }
        uint64_t value = 0;
        // Byte 0 is the index and the key follows with its low byte first: 0x0123456789ABCDEF has
        // EF at byte 1 and 01 at byte 8. The cast comes before the shift because shifts up to 56
        // don't fit an int.
        for (int i = 0; i < 8; ++i) value |= uint64_t(after[1 + i]) << (8 * i);
        EXPECT_EQ(value, c.stored);
    }
    others.ClearMru();
    EXPECT_EQ(Item(Terminal(), 945), sim::NvData{});
}

}  // namespace
}  // namespace pst
