/*
 * Drives the simulated terminal with raw request packets and checks the bytes that come back,
 * along with the state it keeps. Requests go in through Handle, mostly by way of Ask, and the
 * mode, the NV status and the texts are read at fixed offsets of the answer. The terminal
 * remembers its mode, NV items, backup and images from one request to the next, so the order of
 * calls within a test matters. The fixture gives each test a new terminal, and the derived
 * fixtures only choose its generation or a forced start in download mode.
 */
#include "sim/VirtualTerminal.h"

#include <gtest/gtest.h>

#include "SimPackets.h"

namespace pst::sim {
namespace {

using test::Bytes;
using test::Cat;
using test::NvRequest;
using test::Subsystem;

// The four ESN bytes all differ, so an answer with the wrong byte order cannot pass: on the wire
// they read 78 56 34 12. No NV item has a value yet; 4204 only carries its read-only mark.
TerminalState SampleState() {
    TerminalState s;
    s.esn = 0x12345678;
    s.spc = "246810";
    s.softwareVersion = "APP_V1";
    s.hardwareId = "HW_X";
    s.otherVersion = "OTHER_V1";
    s.nextAppVersion = "APP_V2";
    s.nextOtherVersion = "OTHER_V2";
    s.nv.SetReadOnly(4204);
    return s;
}

class VirtualTerminalTest : public ::testing::Test {
protected:
    explicit VirtualTerminalTest(Generation g = Generation::kLegacy, bool forced = false)
        : vt(SampleState(), g, forced) {}

    // Holds only while chatter is off, since unsolicited frames would break the count of one; the
    // chatter test therefore calls Handle itself. With no packet at all the test is marked as
    // failed and an empty answer is returned.
    Bytes Ask(const Bytes& request) {
        auto packets = vt.Handle(request);
        EXPECT_EQ(packets.size(), 1u);
        return packets.empty() ? Bytes{} : packets.back();
    }
    // The mode follows the four header bytes. The tests see 1 while the application runs, 2 after
    // the switch to download and 3 after a forced start. Using at() turns a short answer into an
    // exception instead of a read past its end.
    uint8_t ModeByte() { return Ask(Subsystem(0xFF84)).at(4); }
    // One command byte, two item bytes and 128 data bytes come first, which puts the status at 1 +
    // 2 + 128 = 131, the last two bytes of a 133-byte reply.
    uint16_t NvStatus(const Bytes& reply) { return GetLe16(reply, 131); }

    VirtualTerminal vt;
};

struct LayoutCase {
    const char* name;
    Bytes request;
    size_t length;
    std::vector<std::pair<size_t, Bytes>> expected;  // bytes at offsets of the answer
};

TEST_F(VirtualTerminalTest, AnswerLayouts) {
    const LayoutCase cases[] = {
        {"status", {0x0C}, 48, {{0, {0x0C, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}}, {32, {0, 0}}}},
        {"version",
         {0x76},
         63,
         {{0, {0x76}}, {1, test::TextBytes("APP_V1")}, {32, test::TextBytes("HW_X")}}},
        {"app version",
         Subsystem(0xFF03),
         66,
         {{0, {0x4B, 0xC9, 0x03, 0xFF}},
          {4, test::TextBytes("APP_V1")},
          {35, test::TextBytes("HW_X")}}},
        {"other version", Subsystem(0xFF22), 36, {{4, test::TextBytes("OTHER_V1")}, {12, {0}}}},
        {"mode query", Subsystem(0xFF84), 14, {{0, {0x4B, 0xC9, 0x84, 0xFF, 1}}}},
        {"offline", {0x29, 0x01, 0x00}, 3, {{0, {0x29, 0x01, 0x00}}}},
        {"spc right", Cat({0x41}, test::TextBytes("246810")), 2, {{0, {0x41, 0x01}}}},
        {"spc wrong", Cat({0x41}, test::TextBytes("246811")), 2, {{0, {0x41, 0x00}}}},
        {"esn",
         NvRequest(0x26, 0),
         133,
         {{0, {0x26, 0, 0, 0x78, 0x56, 0x34, 0x12}}, {131, {0, 0}}}},
        {"backup", Subsystem(0xFF80, Bytes(12, 0)), 16, {{4, {0}}}},
        {"clean", Subsystem(0xFF82, Bytes(4, 0)), 8, {{0, {0x4B, 0xC9, 0x82, 0xFF}}}},
        {"rebuild", Subsystem(0xFF83), 8, {{0, {0x4B, 0xC9, 0x83, 0xFF}}}},
        {"prl read", {0x49, 0, 0}, 128, {{0, {0x49}}}},
        {"prl write", Cat({0x48}, Bytes(125, 0)), 4, {{0, {0x48, 0, 0, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes answer = Ask(c.request);
        // Must stop the test on a wrong length, because the slices below would otherwise run past
        // the end of a short answer.
        ASSERT_EQ(answer.size(), c.length);
        for (const auto& [at, bytes] : c.expected)
            EXPECT_EQ(Bytes(answer.begin() + at, answer.begin() + at + bytes.size()), bytes);
    }
}

TEST_F(VirtualTerminalTest, ErrorResponsesEchoTheRequest) {
    // The answer is the error code followed by the whole request, so {0x0C, 0x00} comes back as
    // {0x15, 0x0C, 0x00}. In these cases 0x13 means an unknown command, 0x15 a wrong length and
    // 0x14 a value that is not accepted.
    const std::pair<Bytes, uint8_t> cases[] = {
        {{0x99, 1, 2}, 0x13},                      // unknown command
        {{0x4B, 0xC8, 0x03, 0xFF}, 0x13},          // another subsystem
        {Subsystem(0x1234), 0x13},                 // unknown subsystem command
        {{0x4B, 0xC9}, 0x13},                      // too short for a subsystem header
        {Subsystem(0xFF26, Bytes(132, 0)), 0x13},  // a named header on a legacy terminal
        {{0x0C, 0x00}, 0x15},                      // status takes no payload
        {Bytes(132, 0x26), 0x15},                  // NV read one byte short
        {Subsystem(0xFF80, Bytes(11, 0)), 0x15},
        {{0x29, 0x07, 0x00}, 0x14},  // no such mode
    };
    for (const auto& [request, code] : cases) {
        SCOPED_TRACE(testing::PrintToString(request));
        EXPECT_EQ(Ask(request), Cat({code}, request));
    }
}

TEST_F(VirtualTerminalTest, NvItemStatuses) {
    Bytes value(128, 0);
    value[0] = 1;  // NAM 2
    value[1] = 0x34;
    // For a per-NAM item the first data byte selects the NAM, counted from zero, in reads as well
    // as writes. An item never written reports that it is not active, which is no error packet but
    // a normal reply with that status.
    EXPECT_EQ(NvStatus(Ask(NvRequest(0x26, 176, {1}))), kNvNotActive);
    EXPECT_EQ(NvStatus(Ask(NvRequest(0x27, 176, value))), kNvDone);
    const Bytes read = Ask(NvRequest(0x26, 176, {1}));
    EXPECT_EQ(NvStatus(read), kNvDone);
    EXPECT_EQ(Bytes(read.begin() + 3, read.begin() + 131), value);
    EXPECT_EQ(GetLe16(read, 1), 176);
    // Each NAM keeps its own copy; an index past the last NAM is not valid.
    EXPECT_EQ(NvStatus(Ask(NvRequest(0x26, 176, {0}))), kNvNotActive);
    EXPECT_EQ(NvStatus(Ask(NvRequest(0x27, 176, {2}))), kNvBadParameter);
    // Read-only items refuse writes and keep no value; the ESN item is read-only too.
    const Bytes refused = Ask(NvRequest(0x27, 4204, {9}));
    EXPECT_EQ(NvStatus(refused), kNvReadOnly);
    EXPECT_EQ(refused[3], 9);  // a refused request comes back as it was
    EXPECT_EQ(NvStatus(Ask(NvRequest(0x26, 4204))), kNvNotActive);
    // Item 0 is answered from the terminal's ESN, so the read after this refused write must still
    // give the old number.
    EXPECT_EQ(NvStatus(Ask(NvRequest(0x27, 0, {1, 2, 3, 4}))), kNvReadOnly);
    EXPECT_EQ(GetLe32(Ask(NvRequest(0x26, 0)), 3), 0x12345678u);
}

// Outside clients read the ESN from the status reply, the host its entry reason.
TEST_F(VirtualTerminalTest, StatusReplyCarriesTheEsnAt3AndTheEntryReasonAt31) {
    Ask({0x29, 0x01, 0x00});
    const Bytes reply = Ask({0x0C});
    ASSERT_EQ(reply.size(), 1u + 47u);
    // The extra 1 skips the command byte: body offset 3 is reply byte 4, and body offset 31 is
    // reply byte 32.
    EXPECT_EQ(Bytes(reply.begin() + 1 + 3, reply.begin() + 1 + 7), (Bytes{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(Bytes(reply.begin() + 1 + 31, reply.begin() + 1 + 33), (Bytes{0x02, 0x00}));
}

// Mode commands 2 and 4 both end the offline state that command 1 began. The entry reason goes
// from 2 back to 0, and the mode query still reports the running application.
TEST_F(VirtualTerminalTest, OfflineShowsInTheStatusUntilReset) {
    auto offlineValue = [&] { return GetLe16(Ask({0x0C}), 1 + kStatusEntryReasonOffset); };
    EXPECT_EQ(offlineValue(), 0);
    Ask({0x29, 0x01, 0x00});
    EXPECT_EQ(offlineValue(), 2);
    Ask({0x29, 0x02, 0x00});
    EXPECT_EQ(offlineValue(), 0);
    EXPECT_EQ(ModeByte(), 1);
    Ask({0x29, 0x01, 0x00});
    Ask({0x29, 0x04, 0x00});
    EXPECT_EQ(offlineValue(), 0);
}

TEST_F(VirtualTerminalTest, LegacyTerminalAnswersTheProbeAsAPlainRead) {
    // The id is cut to 16 bits, here 90001 - 65536 = 24465. A legacy terminal does not recognise
    // the probe and reads item 0, so the ESN stands at offset 3, where newer generations put their
    // signature.
    const Bytes answer = Ask(test::ProbeRequest(static_cast<uint16_t>(90001)));
    EXPECT_EQ(GetLe32(answer, 3), 0x12345678u);
    EXPECT_EQ(answer[9], 0);
}

class CurrentTerminalTest : public VirtualTerminalTest {
protected:
    CurrentTerminalTest() : VirtualTerminalTest(Generation::kCurrent) {}
};

TEST_F(CurrentTerminalTest, NamesAHeaderForEachCommandIdAndServesIt) {
    // A probe answer holds the signature at 3, the 16-bit id at 7, a found flag at 9 and the four
    // header bytes from 10. The named command keeps the plain command as its low byte: id 90001
    // belongs to 0x26 and yields the header of 0xFF26.
    const std::pair<uint32_t, uint8_t> named[] = {{90001, 0x26}, {90002, 0x27}, {90003, 0x41},
                                                  {90004, 0x48}, {90005, 0x49}, {151, 0x76}};
    for (const auto& [id, low] : named) {
        SCOPED_TRACE(id);
        const Bytes answer = Ask(test::ProbeRequest(static_cast<uint16_t>(id)));
        EXPECT_EQ(GetLe32(answer, 3), kProbeSignature);
        EXPECT_EQ(GetLe16(answer, 7), static_cast<uint16_t>(id));
        EXPECT_EQ(Bytes(answer.begin() + 9, answer.begin() + 14),
                  (Bytes{1, 0x4B, 0xC9, low, 0xFF}));
    }
    EXPECT_EQ(Ask(test::ProbeRequest(4242))[9], 0);

    // The named NV read: the same 132 bytes after the four-byte header.
    Bytes body(132, 0);
    // The four-byte header replaces the single command byte, so everything moves by three: the ESN
    // from 3 to 6, the status from 131 to 134, the length from 133 to 136.
    const Bytes answer = Ask(Subsystem(0xFF26, body));
    ASSERT_EQ(answer.size(), 136u);
    EXPECT_EQ(GetLe32(answer, 6), 0x12345678u);
    EXPECT_EQ(GetLe16(answer, 134), kNvDone);
    EXPECT_EQ(Ask(Subsystem(0xFF41, test::TextBytes("246810"))), Cat(Subsystem(0xFF41), {1}));
    EXPECT_EQ(test::TextAt(Ask(Subsystem(0xFF76)), 4, 31), "APP_V1");
}

class NoHeaderTerminalTest : public VirtualTerminalTest {
protected:
    NoHeaderTerminalTest() : VirtualTerminalTest(Generation::kCurrentNoHeader) {}
};

// The signature alone does not prove that named headers exist. A client has to look at the flag at
// offset 9, because the named read is refused here as an unknown command.
TEST_F(NoHeaderTerminalTest, AnswersTheProbeButNamesNoHeader) {
    const Bytes answer = Ask(test::ProbeRequest(static_cast<uint16_t>(90001)));
    EXPECT_EQ(GetLe32(answer, 3), kProbeSignature);
    EXPECT_EQ(answer[9], 0);
    EXPECT_EQ(Ask(Subsystem(0xFF26, Bytes(132, 0)))[0], 0x13);
}

// The order carries the test: a restore fails before any backup exists, the backup keeps the
// written value, the rebuild drops that value but not the backup, and the restore brings it back.
// Command 0xFF82 finally discards the backup.
TEST_F(VirtualTerminalTest, BackupRebuildAndRestore) {
    Bytes value{0x55};
    Ask(NvRequest(0x27, 562, value));
    EXPECT_EQ(Ask(Subsystem(0xFF81, Bytes(12, 0)))[4], 1);  // nothing to restore yet
    Ask(Subsystem(0xFF80, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(vt.State().backup);
    EXPECT_EQ(vt.State().backup->type, 3);
    Ask(Subsystem(0xFF83));
    EXPECT_EQ(NvStatus(Ask(NvRequest(0x26, 562))), kNvNotActive);
    EXPECT_TRUE(vt.State().nv.IsReadOnly(4204));  // marks outlive the file system
    EXPECT_EQ(Ask(Subsystem(0xFF81, Bytes(12, 0)))[4], 0);
    EXPECT_EQ(Ask(NvRequest(0x26, 562))[3], 0x55);
    Ask(Subsystem(0xFF82, Bytes(4, 0)));
    EXPECT_FALSE(vt.State().backup);
}

// The new versions take effect at the reset, not when the image ends. The boot loader refuses the
// status request yet still answers the mode query, which is why ModeByte works in both modes.
TEST_F(VirtualTerminalTest, DownloadThenResetRunsTheNewApplication) {
    EXPECT_EQ(Ask({0x3A}), Bytes{0x3A});
    EXPECT_EQ(ModeByte(), 2);
    EXPECT_EQ(Ask({0x0C}), test::Nak(kNakUnknownPacket));  // the boot loader speaks no DIAG
    EXPECT_EQ(Ask(test::ImageBegin(8, 3)), test::kAck);
    EXPECT_EQ(Ask(test::ImageData(1, test::TextBytes("abc"))), test::kAck);
    EXPECT_EQ(Ask(test::ImageEnd(3, 8)), test::kAck);
    EXPECT_EQ(Ask({0x0A}), test::kAck);
    EXPECT_EQ(ModeByte(), 1);
    EXPECT_EQ(test::TextAt(Ask(Subsystem(0xFF03)), 4, 31), "APP_V2");
    EXPECT_EQ(test::TextAt(Ask(Subsystem(0xFF22)), 4, 32), "OTHER_V2");
    ASSERT_EQ(vt.State().images.size(), 1u);
    // The digest is the SHA-256 of the three bytes "abc", in upper-case hex.
    EXPECT_EQ(
        vt.State().images[0],
        (ReceivedImage{8, 3, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"}));
    // Taking the flag also clears it, so the second call reports nothing new.
    EXPECT_TRUE(vt.TakeStateChanged());
    EXPECT_FALSE(vt.TakeStateChanged());
}

// An image that was begun but not ended leaves no record, and the reset then goes back to the old
// application.
TEST_F(VirtualTerminalTest, ResetWithoutAnImageKeepsTheVersions) {
    Ask({0x3A});
    Ask(test::ImageBegin(1, 10));  // never finished
    EXPECT_EQ(Ask({0x0A}), test::kAck);
    EXPECT_EQ(ModeByte(), 1);
    EXPECT_EQ(test::TextAt(Ask({0x76}), 1, 31), "APP_V1");
    EXPECT_TRUE(vt.State().images.empty());
}

TEST_F(VirtualTerminalTest, ApplicationTakesTheBootResetToo) {
    Ask({0x29, 0x01, 0x00});
    EXPECT_EQ(Ask({0x0A}), test::kAck);
    EXPECT_EQ(GetLe16(Ask({0x0C}), 32), 0);
}

class ForcedBootTest : public VirtualTerminalTest {
protected:
    ForcedBootTest() : VirtualTerminalTest(Generation::kLegacy, true) {}
};

// A power cycle does not leave the forced mode; the reset after an image does, and later power
// cycles stay in the application. The image is accepted without a 0x3A first, and a length of 0 is
// enough.
TEST_F(ForcedBootTest, WaitsForAForcedDownloadUntilReset) {
    EXPECT_EQ(ModeByte(), 3);
    vt.PowerCycle();
    EXPECT_EQ(ModeByte(), 3);
    EXPECT_EQ(Ask(test::ImageBegin(2, 0)), test::kAck);
    EXPECT_EQ(Ask(test::ImageEnd(0, 2)), test::kAck);
    EXPECT_EQ(Ask({0x0A}), test::kAck);
    EXPECT_EQ(ModeByte(), 1);
    vt.PowerCycle();
    EXPECT_EQ(ModeByte(), 1);
}

TEST_F(VirtualTerminalTest, UnsolicitedFramesComeBeforeTheAnswer) {
    vt.SetChatter(3);
    auto packets = vt.Handle(Bytes{0x0C});
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(packets.back()[0], 0x0C);
    for (size_t i = 0; i < 3; ++i) {
        const Bytes& p = packets[i];
        if (p[0] == kPrintMessage) {
            EXPECT_EQ(p.size(), 87u);
            EXPECT_NE(GetLe16(p, 1), 0);
        } else {
            EXPECT_EQ(p[0], kTextMessage);
            EXPECT_EQ(p.size(), 53u);
            EXPECT_EQ(p[1], 0);
        }
    }
    // Relies on the first two frames being of different kinds, so a change to how the terminal
    // picks them can break this line.
    EXPECT_NE(packets[0][0], packets[1][0]);  // both kinds turn up

    vt.SetChatter(1);
    vt.Handle(Bytes{0x3A});
    const Bytes trace = vt.Handle(test::Subsystem(0xFF84)).front();
    ASSERT_EQ(trace[0], kBootTrace);
    // Byte 1 gives the length of the variable part, and 15 bytes are fixed: a value of 20 would
    // mean a frame of 35 bytes.
    EXPECT_EQ(trace.size(), trace[1] + 15u);
}

// Reads and refused writes leave the flag alone, while an accepted NV write or PRL write sets it.
// Each check takes the flag, so the next one sees only what happened since.
TEST_F(VirtualTerminalTest, StateChangesAreReported) {
    EXPECT_FALSE(vt.TakeStateChanged());
    Ask(NvRequest(0x26, 10, {0}));
    Ask({0x0C});
    EXPECT_FALSE(vt.TakeStateChanged());
    Ask(NvRequest(0x27, 10, {0, 1}));
    EXPECT_TRUE(vt.TakeStateChanged());
    Ask(NvRequest(0x27, 4204, {1}));  // refused
    EXPECT_FALSE(vt.TakeStateChanged());
    Bytes fragment(125, 0);
    fragment[3] = 8;
    Ask(Cat({0x48}, fragment));
    EXPECT_TRUE(vt.TakeStateChanged());
    // The changed state survives a trip through its file form.
    EXPECT_EQ(TerminalState::FromJson(vt.State().ToJson()), vt.State());
}

}  // namespace
}  // namespace pst::sim
