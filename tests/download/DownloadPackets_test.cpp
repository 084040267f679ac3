/*
 * Compares the download packets, byte for byte, with arrays written out by hand, so a change of
 * layout or byte order fails a test. Begin and end packets come back as whole objects and are
 * turned into bytes first, while data packets are built inside the caller's buffer and report
 * their length. The remaining tests turn a negative reply into its reason and the reason into an
 * error code.
 */
#include "download/DownloadPackets.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/PacketBytes.h"

namespace pst::dload {
namespace {

using test::Bytes;
using test::ToBytes;

TEST(BootPacketTest, BeginAndEndLayouts) {
    struct Case {
        uint16_t type;
        uint32_t length;
        Bytes begin;
        Bytes end;
    };
    // Numbers are big-endian: 70000 is 0x00011170, so 00 01 11 70 stands at bytes 5 to 8 of the
    // begin packet and 1 to 4 of the end packet. Type 8 also sets a 1 in both packets where the
    // other two types leave zero.
    const Case cases[] = {
        {8,
         70000,
         {0x41, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x11, 0x70, 0x00, 0x01, 0x00},
         {0x43, 0x00, 0x01, 0x11, 0x70, 0x00, 0x01, 0, 0, 0, 0, 0,
          0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0}},
        {1, 0, {0x41, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Bytes{0x43, 0, 0, 0, 0, 0, 0, 0,
                                                                    0,    0, 0, 0, 0, 0, 0, 0,
                                                                    0,    0, 0, 0, 0, 0, 0}},
        {0x0102,
         0xA1B2C3D4,
         {0x41, 0x01, 0x02, 0, 0, 0xA1, 0xB2, 0xC3, 0xD4, 0, 0, 0},
         {0x43, 0xA1, 0xB2, 0xC3, 0xD4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToBytes(BuildImageBegin(c.type, c.length)), c.begin) << c.type;
        EXPECT_EQ(ToBytes(BuildImageEnd(c.length, c.type)), c.end) << c.type;
    }
}

TEST(BootPacketTest, DataPacketHeaderGoesInFrontOfItsBytes) {
    // The caller places the data behind the header space first; the call then fills in the 7 bytes
    // before it. The 0xEE filling exposes a header byte left unwritten.
    Bytes packet(kMaxImageDataPacket, 0xEE);
    for (size_t i = 0; i < 3; ++i) packet[kImageDataHeaderSize + i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(BuildImageData(packet, 0x01020304, 3), 10u);
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 10),
              (Bytes{0x42, 0x01, 0x02, 0x03, 0x04, 0x00, 0x03, 1, 2, 3}));
    // The largest packet carries 16384 bytes; its length field is 0x4000.
    ASSERT_EQ(BuildImageData(packet, 1, kMaxImageDataBytes), kMaxImageDataPacket);
    EXPECT_EQ(packet[5], 0x40);
    EXPECT_EQ(packet[6], 0x00);
    // More data than a packet carries, or a buffer that cannot hold it, builds nothing.
    EXPECT_EQ(BuildImageData(packet, 1, kMaxImageDataBytes + 1), 0u);
    Bytes small(kImageDataHeaderSize + 2);
    EXPECT_EQ(BuildImageData(small, 1, 3), 0u);
    EXPECT_EQ(BuildImageData(small, 1, 2), 9u);
}

TEST(BootPacketTest, NakReasonsBecomeTheirCodes) {
    // Unlisted reasons share 1255. 0x0106 must too: cut to its low byte it would pass for reason 6
    // and give 1256.
    const std::pair<uint16_t, uint32_t> cases[] = {
        {1, 1250},  {2, 1251}, {5, 1254},  {6, 1256},      {7, 1257},      {12, 1262},
        {13, 1263}, {0, 1255}, {14, 1255}, {0x0106, 1255}, {0xFFFF, 1255},
    };
    for (auto [reason, code] : cases) {
        EXPECT_EQ(NakErrorCode(reason), code) << reason;
        EXPECT_TRUE(IsNakError(code));
    }
    EXPECT_FALSE(IsNakError(1249));
    EXPECT_FALSE(IsNakError(1264));
    const Bytes nak6{0x03, 0x00, 0x06};
    EXPECT_EQ(ParseNakReason(nak6), 6);
    const Bytes nakBig{0x03, 0x01, 0x02};
    EXPECT_EQ(ParseNakReason(nakBig), 0x0102);  // big-endian
    const Bytes cut{0x03, 0x00};
    EXPECT_EQ(ParseNakReason(cut), 0);  // too short to carry one
    EXPECT_EQ(kAckKey, 0xFFFFFF02u);
    EXPECT_EQ(kNakKey, 0xFFFFFF03u);
}

TEST(BootPacketTest, ResetIsOneByte) { EXPECT_EQ(ToBytes(kResetPacket), Bytes{0x0A}); }

}  // namespace
}  // namespace pst::dload
