// The requests every CDMA terminal answers, in the layouts real terminals send them.
#include <gtest/gtest.h>

#include "SimPackets.h"
#include "sim/FactoryNv.h"
#include "sim/VirtualTerminal.h"

namespace pst::sim {
namespace {

using test::Bytes;
using test::Cat;
using test::NvRequest;

// The answers below are checked against these values: the ESN shows up low byte first as 78 56 34
// 12, and HW_X closes the text of the version answer.
TerminalState FactoryState() {
    TerminalState s;
    s.esn = 0x12345678;
    s.hardwareId = "HW_X";
    s.nv.ReplaceValues(FactoryNvItems());
    return s;
}

Bytes Zeros(size_t n) { return Bytes(n, 0); }

class GenericRequestsTest : public ::testing::Test {
protected:
    // Expects exactly one packet per request. With none it returns empty bytes, so the caller's
    // comparison fails instead of back() being called on an empty vector.
    Bytes Ask(const Bytes& request) {
        auto packets = vt.Handle(request);
        EXPECT_EQ(packets.size(), 1u);
        return packets.empty() ? Bytes{} : packets.back();
    }
    // A reply is one command byte, two item bytes and 128 data bytes, so the status word starts at
    // 1 + 2 + 128 = 131.
    uint16_t NvStatus(const Bytes& reply) { return GetLe16(reply, 131); }

    VirtualTerminal vt{FactoryState(), Generation::kLegacy, false};
};

// The cases share one terminal and run in table order, so a request that changes state can reach
// the later ones. A refused request comes back whole behind one error byte: 0x13, 0x14 or 0x15.
// The log sizes agree with each other: the highest item 0x3FF makes 0x400 items, one bit each,
// hence 128 mask bytes.
TEST_F(GenericRequestsTest, AnswersInTheLayoutsOfRealTerminals) {
    const Bytes logHeader{0x73, 0, 0, 0};
    const struct {
        const char* name;
        Bytes request;
        Bytes answer;
    } cases[] = {
        {"version information",
         {0x00},
         Cat(Cat({0x00}, test::TextBytes("Jan 15 202509:30:00Jan 15 202509:30:00HW_X")),
             {0, 0, 0, 0, 0x2A, 0x06, 0xD7, 0x00, 0x01, 0x02, 0x01, 0x00})},
        {"esn", {0x01}, {0x01, 0x78, 0x56, 0x34, 0x12}},
        {"call manager state",
         {0x4B, 0x0F, 0x00, 0x00},
         {0x4B, 0x0F, 0x00, 0x00, 0, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF,
          0xFF, 0x3F, 0xFF, 0,    0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,    0}},
        {"status snapshot", {0x63}, {0x63, 0x78, 0x56, 0x34, 0x12, 0xE7, 0xEB, 0xF9, 0xE7,
                                     0x03, 0xE7, 0xEB, 0xF9, 0xE7, 0x03, 0x00, 0x00, 0x00,
                                     0x63, 0xD1, 0x00, 0xFF, 0x31, 0x10, 0xFF, 0xFF, 0x06,
                                     0x06, 0x06, 0x00, 0x1B, 0x01, 0x01, 0x02, 0x00}},
        {"pilot sets",
         {0x40},
         Cat({0x40, 0x04, 0x00, 1, 0, 0, 0xA8, 0x00, 0x0A, 0x00}, Zeros(204))},
        {"event report on", {0x60, 0x01}, {0x60, 0x00, 0x00}},
        {"event report off", {0x60, 0x00}, {0x60, 0x00, 0x00}},
        {"log ranges",
         {0x73, 0, 0, 0, 0x01, 0, 0, 0},
         Cat({0x73, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x03, 0, 0}, Zeros(56))},
        {"log mask of the CDMA items",
         {0x73, 0, 0, 0, 0x04, 0, 0, 0, 0x01, 0, 0, 0},
         Cat({0x73, 0, 0, 0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0x00, 0x04, 0, 0},
             Zeros(128))},
        {"log mask of an equipment it lacks",
         {0x73, 0, 0, 0, 0x04, 0, 0, 0, 0x02, 0, 0, 0},
         {0x73, 0, 0, 0, 0x04, 0, 0, 0, 0x01, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}},
        {"logging off", {0x73, 0, 0, 0, 0, 0, 0, 0}, {0x73, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"extended log mask", {0x5D, 0x00, 0x00}, Cat({0x5D, 0x00, 0x04}, Zeros(128))},
        {"unknown log operation",
         {0x73, 0, 0, 0, 0x09, 0, 0, 0},
         {0x14, 0x73, 0, 0, 0, 0x09, 0, 0, 0}},
        {"log configuration too short", {0x73, 0, 0}, {0x15, 0x73, 0, 0}},
        {"event report without its switch", {0x60}, {0x15, 0x60}},
        {"another call manager command", {0x4B, 0x0F, 0x01, 0x00}, {0x13, 0x4B, 0x0F, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        // Also names the case when the packet count inside Ask is what fails.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ask(c.request), c.answer);
    }
}

// Each value differs from the online table above: the mode is 5 there, byte 33 of the snapshot is
// 2, and the pilot answer, 214 bytes in both states, has a 1 in byte 3.
TEST_F(GenericRequestsTest, OfflineShowsInTheStateAndThePilots) {
    Ask({0x29, 0x01, 0x00});
    EXPECT_EQ(GetLe32(Ask({0x4B, 0x0F, 0x00, 0x00}), 8), 2u);  // operating mode offline
    EXPECT_EQ(Ask({0x63}).at(33), 0);                          // no service
    EXPECT_EQ(Ask({0x40}), Cat({0x40, 0x04, 0x00}, Zeros(211)));
}

TEST_F(GenericRequestsTest, ASetMaskIsReadBackThroughBothRequestsUntilARestart) {
    // Items 0 to 15 of the CDMA equipment, set with the extended mask.
    EXPECT_EQ(Ask({0x5D, 0x10, 0x00, 0xFF, 0x81}), Bytes{0x5D});
    // A count of zero reads back all 0x400 items, the two bytes just set coming first.
    EXPECT_EQ(Ask({0x5D, 0x00, 0x00}), Cat({0x5D, 0x00, 0x04, 0xFF, 0x81}, Zeros(126)));
    // The log configuration sets only what its item count covers.
    EXPECT_EQ(Ask({0x73, 0, 0, 0, 0x03, 0, 0, 0, 0x01, 0, 0, 0, 0x03, 0, 0, 0, 0xFF}),
              Cat({0x73, 0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0x00, 0x04, 0, 0, 0x07},
                  Zeros(127)));
    // Nine items need two mask bytes and only one is given, so the request is refused.
    EXPECT_EQ(Ask({0x73, 0, 0, 0, 0x03, 0, 0, 0, 0x01, 0, 0, 0, 0x09, 0, 0, 0, 0xFF}).at(0), 0x15);
    // Still 0x07: three items kept the low three bits of 0xFF, and the refused request changed
    // nothing.
    EXPECT_EQ(Ask({0x5D, 0x00, 0x00}).at(3), 0x07);
    Ask({0x29, 0x02, 0x00});
    EXPECT_EQ(Ask({0x5D, 0x00, 0x00}), Cat({0x5D, 0x00, 0x04}, Zeros(128)));
}

TEST_F(GenericRequestsTest, NamItemsAreKeptPerNam) {
    // MDN 178: the NAM, then ten digits; roaming preference 442: the NAM, then the preference.
    const Bytes mdnNam2 = Cat({0x01}, test::TextBytes("5550001234"));
    EXPECT_EQ(NvStatus(Ask(NvRequest(0x27, 178, Cat({0x00}, test::TextBytes("5550009999"))))),
              kNvDone);
    EXPECT_EQ(NvStatus(Ask(NvRequest(0x27, 178, mdnNam2))), kNvDone);
    // The NAM goes in the first data byte and the digits follow it, so they start at byte 4. The
    // first NAM is read after the second was written, which shows that the second write left it
    // alone.
    EXPECT_EQ(test::TextAt(Ask(NvRequest(0x26, 178, {0x00})), 4, 10), "5550009999");
    EXPECT_EQ(test::TextAt(Ask(NvRequest(0x26, 178, {0x01})), 4, 10), "5550001234");

    EXPECT_EQ(NvStatus(Ask(NvRequest(0x27, 442, {0x01, 0x01}))), kNvDone);
    // Only the second NAM was given a preference, so the first has no value to read.
    EXPECT_EQ(NvStatus(Ask(NvRequest(0x26, 442, {0x00}))), kNvNotActive);
    // The call manager reports the roaming preference of the NAM in use.
    EXPECT_EQ(GetLe32(Ask({0x4B, 0x0F, 0x00, 0x00}), 24), 0xFFu);
    // Item 40 switches to the second NAM, so the call manager's word at 24 turns from 0xFF into
    // the 1 stored above.
    Ask(NvRequest(0x27, 40, {0x01}));
    EXPECT_EQ(GetLe32(Ask({0x4B, 0x0F, 0x00, 0x00}), 24), 1u);
}

TEST_F(GenericRequestsTest, AnItemItDoesNotHoldIsNotActiveAndNotStored) {
    // Takes what may be noted already, so that the check after the write speaks of the write
    // alone.
    vt.TakeStateChanged();
    const Bytes write = Ask(NvRequest(0x27, 60000, {0x12, 0x34}));
    // 60000 is 0xEA60, sent low byte first. The reply echoes the data and has status 5 at byte 3 +
    // 2 + 126 = 131.
    EXPECT_EQ(write, Cat({0x27, 0x60, 0xEA, 0x12, 0x34}, Cat(Zeros(126), {0x05, 0x00})));
    EXPECT_FALSE(vt.TakeStateChanged());
    EXPECT_EQ(Ask(NvRequest(0x26, 60000)), Cat({0x26, 0x60, 0xEA}, Cat(Zeros(128), {0x05, 0x00})));
}

class NoMakerSubsystemTest : public GenericRequestsTest {
protected:
    NoMakerSubsystemTest() { vt.SetMakerSubsystem(false); }
};

TEST_F(NoMakerSubsystemTest, RefusesTheMakersRequestsAndAnswersTheCommonOnes) {
    const Bytes refused[] = {
        {0x4B, 0xC9, 0x84, 0xFF},  // mode query
        {0x4B, 0xC9, 0x03, 0xFF},  // versions
        {0x4B, 0xC9, 0x80, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x76},
    };
    for (const auto& request : refused) EXPECT_EQ(Ask(request), Cat({0x13}, request));
    EXPECT_EQ(Ask({0x01}), (Bytes{0x01, 0x78, 0x56, 0x34, 0x12}));
    // One command byte, 42 characters of dates, times and hardware ID, then 12 more bytes.
    EXPECT_EQ(Ask({0x00}).size(), 55u);
    EXPECT_EQ(Ask({0x0C}).size(), 48u);
    EXPECT_EQ(GetLe32(Ask(NvRequest(0x26, 0)), 3), 0x12345678u);
}

TEST(NoMakerSubsystemCurrentTest, ReadsTheProbeAsAPlainReadOfItemZero) {
    VirtualTerminal vt(FactoryState(), Generation::kCurrent, false);
    vt.SetMakerSubsystem(false);
    // The cast keeps the low 16 bits: 90001 - 65536 = 24465, or 0x5F91.
    const Bytes answer = vt.Handle(test::ProbeRequest(static_cast<uint16_t>(90001))).back();
    // The ESN stands in bytes 3 to 6, where the probe carried its own four bytes.
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 7),
              (Bytes{0x26, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(answer[9], 0);
}

}  // namespace
}  // namespace pst::sim
