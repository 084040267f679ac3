/*
 * These tests send diagnostic commands through the fixture's control object to a simulated
 * terminal and check what comes back. A test first describes the terminal in SimOptions
 * (generation, SPC, planned faults), then calls StartSim, OpenLinkOnly and takes a MainControlLock
 * before its first command. The outcome is read in two ways: from the result code a command fills
 * in, or from GetLastError when the command has no such parameter. Written values are checked by
 * reading them back or in the state file the simulator saves.
 */
#include <gtest/gtest.h>

#include "integration/SimFixture.h"
#include "sim/ByteFields.h"

namespace pst {
namespace {

using namespace std::chrono_literals;
using test::SimFixture;

class DiagCommandsTest : public SimFixture {};

// One pass per terminal generation on the same control object. The headerless terminal is still
// recognised as a current one, yet its version query fails with kResultNotInCurrentTable, so
// knowing the generation does not promise that each command exists.
TEST_F(DiagCommandsTest, GenerationsResolveTheirCommands) {
    struct Case {
        sim::Generation generation;
        int generationResult;
        bool versionOk;
        int versionResult;
    };
    const Case cases[] = {
        // A success leaves the generation marker as its result.
        {sim::Generation::kLegacy, kResultLegacyTerminal, true, kResultLegacyTerminal},
        {sim::Generation::kCurrent, kResultCurrentTerminal, true, kResultCurrentTerminal},
        {sim::Generation::kCurrentNoHeader, kResultCurrentTerminal, false,
         kResultNotInCurrentTable},
    };
    for (const auto& c : cases) {
        sim::SimOptions options;
        options.generation = c.generation;
        StartSim(std::move(options));
        OpenLinkOnly();
        // The lock lives for one pass only, so it is released before the next StartSim and
        // OpenLinkOnly.
        MainControlLock lock(control);
        int result = -1;
        ASSERT_TRUE(control.QueryTerminalGeneration(&result));
        EXPECT_EQ(result, c.generationResult);
        std::string software, hardware;
        // The generation query has just left its marker here, the same value a good version query
        // leaves. Clearing it makes sure the check below sees the version query's own result.
        result = 0;
        EXPECT_EQ(control.DIAG_QueryVersion(software, hardware, &result), c.versionOk);
        EXPECT_EQ(result, c.versionResult);
        if (c.versionOk) {
            EXPECT_EQ(software, "MV215_APP_V1.00");
            EXPECT_EQ(hardware, "MV215_HW_A");
        }
        // Read in the headerless pass too, so a version query that failed must leave the link
        // usable for the next command.
        uint32_t esn = 0;
        ASSERT_TRUE(control.NV_ReadESN(esn, &result)) << result;
        EXPECT_EQ(esn, 0x8F00A1B2u);
        control.Link().Close();
        server->Stop();
    }
}

// The identity any CDMA terminal gives, and a refusal or silence told as such.
TEST_F(DiagCommandsTest, GenericIdentity) {
    sim::SimOptions options;
    options.makerSubsystem = false;
    // Command 0x00 is answered with error 0x13 once, and the answer to command 0x01 is lost once.
    // Both faults are spent after the first try, so the second try of each query succeeds.
    options.faults.errors.push_back({0x00, std::nullopt, 0x13, 1});
    options.faults.lostAnswers.push_back(sim::LostAnswerFault::Parse("01:1"));
    StartSim(std::move(options));
    MainControlTiming timing = test::FastTiming();
    test::ShortenAnswerWaits(timing, 300);  // the lost answer is met on purpose
    control.SetTiming(timing);
    OpenLinkOnly();
    MainControlLock lock(control);
    diag::VersionInfo info;
    uint32_t esn = 0;
    // A refusal must show as kLinkBadCommand and silence as kLinkTimeout. The same two calls then
    // succeed on the same link, so neither failure may leave it unusable.
    EXPECT_FALSE(control.DIAG_QueryVersionInfo(info));
    EXPECT_EQ(control.GetLastError(), kLinkBadCommand);
    EXPECT_FALSE(control.DIAG_QueryESN(esn));
    EXPECT_EQ(control.GetLastError(), kLinkTimeout);
    ASSERT_TRUE(control.DIAG_QueryVersionInfo(info));
    EXPECT_EQ(info.versionDirectory, "MV215_HW");
    EXPECT_EQ(info.releaseTime, "09:30:00");
    ASSERT_TRUE(control.DIAG_QueryESN(esn));
    EXPECT_EQ(esn, 0x8F00A1B2u);
}

TEST_F(DiagCommandsTest, SpcUnlock) {
    sim::SimOptions options;
    options.state.spc = "123456";
    StartSim(std::move(options));
    OpenLinkOnly();
    MainControlLock lock(control);
    struct Case {
        const char* spc;
        bool ok;
        int result;
    };
    // Five and seven characters fail on length, six wrong digits fail as a wrong SPC. The right
    // one comes last, which also shows that earlier refusals do not block it.
    const Case cases[] = {{"12345", false, kResultSpcLength},
                          {"1234567", false, kResultSpcLength},
                          {"000000", false, kResultWrongSpc},
                          {"123456", true, kResultLegacyTerminal}};
    for (const auto& c : cases) {
        int result = -1;
        EXPECT_EQ(control.DIAG_UnlockSPC(c.spc, &result), c.ok) << c.spc;
        EXPECT_EQ(result, c.result) << c.spc;
    }
}

TEST_F(DiagCommandsTest, PrlRoundTripInFragments) {
    StartSim();
    OpenLinkOnly();
    MainControlLock lock(control);
    std::vector<uint8_t> prl(125);
    // The bytes run 1, 8, 15 and wrap at 256. As 7 is odd, all 125 values differ, so a lost,
    // repeated or swapped fragment changes the comparison.
    for (size_t i = 0; i < prl.size(); ++i) prl[i] = static_cast<uint8_t>(i * 7 + 1);
    int result = -1;
    // The length is given in bits: 125 bytes times 8 is 1000.
    ASSERT_TRUE(control.PRL_Write(prl, 1000, &result)) << result;
    uint8_t buffer[4096] = {};
    uint32_t bytes = 0, bits = 0;
    ASSERT_TRUE(control.PRL_Read(buffer, sizeof buffer, bytes, bits, &result)) << result;
    EXPECT_EQ(bits, 1000u);
    EXPECT_EQ(bytes, 125u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 125), prl);
    // The stored list needs 125 bytes, so room for 100 must be refused with its own result and not
    // cut short.
    EXPECT_FALSE(control.PRL_Read(buffer, 100, bytes, bits, &result));
    EXPECT_EQ(result, kResultPrlBufferTooSmall);
}

TEST_F(DiagCommandsTest, OfflineStatusAndAKey) {
    StartSim();
    OpenLinkOnly();
    MainControlLock lock(control);
    EXPECT_EQ(control.DIAG_OffLine(), 1);
    uint8_t status[diag::kStatusBodySize] = {};
    ASSERT_TRUE(control.DIAG_QueryStatus(status));
    // Two bytes, low one first: 2 is stored as 02 00. The ESN is read from offset 3 in the same
    // byte order.
    EXPECT_EQ(status[31] | (status[32] << 8), 2);
    EXPECT_EQ(sim::GetLe32(status, 3), sim::TerminalState{}.esn);
    int result = -1;
    EXPECT_TRUE(control.NV_WriteAKey(0x0123456789ABCDEFull, &result)) << result;
    EXPECT_TRUE(control.NV_ClearMRU(&result)) << result;
}

TEST_F(DiagCommandsTest, ARetriedAKeyWriteSendsTheKeyAgain) {
    // The first write of the A-KEY fails with a general NV failure, whose answer holds zeros.
    sim::SimOptions options;
    // A state path makes the simulator save its state, so the stored key can be read from the file
    // while the terminal is still running.
    options.statePath = dir.File("terminal.json");
    options.faults.nvStatus.push_back({25, 1, 1});
    StartSim(std::move(options));
    OpenLinkOnly();
    MainControlLock lock(control);
    int result = -1;
    ASSERT_TRUE(control.NV_WriteAKey(0x0123456789ABCDEFull, &result)) << result;
    const auto items = sim::TerminalState::Load(dir.File("terminal.json")).nv.Items();
    const auto akey = items.at({25, 0});
    // The key starts after the first byte, lowest byte first, so 0x0123456789ABCDEF is stored as
    // EF CD up to 01. A retry that reused the buffer of the failed answer would store zeros here.
    EXPECT_EQ(std::vector<uint8_t>(akey.begin() + 1, akey.begin() + 9),
              (std::vector<uint8_t>{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}));
}

TEST_F(DiagCommandsTest, NvTransferRoundTrip) {
    StartSim();
    OpenLinkOnly();
    MainControlLock lock(control);
    const uint8_t prefix[] = {1};
    uint8_t value[4] = {0x11, 0x22, 0x33, 0x44};
    NvTransferItem item{value, prefix, 178, sizeof value, sizeof prefix};
    control.DIAG_OffLine();
    int result = -1;
    ASSERT_TRUE(control.DIAG_UnlockSPC("000000", &result)) << result;
    // The flag gives the direction: false writes the item, true reads it. Not throwing is only
    // half of the check; the bytes compared at the end show that the value arrived.
    ASSERT_NO_THROW(control.NV_Transfer(item, false));
    uint8_t back[4] = {};
    NvTransferItem readBack{back, prefix, 178, sizeof back, sizeof prefix};
    ASSERT_NO_THROW(control.NV_Transfer(readBack, true));
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(value, value + 4));
}

TEST_F(DiagCommandsTest, ErrorResponsesEndTheWaitAtOnce) {
    sim::SimOptions options;
    // Getting kLinkBadCommand and not kLinkTimeout shows that the error answer itself ended the
    // wait.
    options.faults.errors.push_back({0x0C, std::nullopt, 0x13, 0});
    StartSim(std::move(options));
    OpenLinkOnly();
    MainControlLock lock(control);
    uint8_t status[diag::kStatusBodySize] = {};
    EXPECT_FALSE(control.DIAG_QueryStatus(status));
    EXPECT_EQ(control.GetLastError(), kLinkBadCommand);
}

}  // namespace
}  // namespace pst
