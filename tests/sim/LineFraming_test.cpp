/*
 * Checks both directions of the line's framing: a packet gets a 16-bit check appended low byte
 * first, flag and escape bytes are replaced by 0x7D and the byte with bit 0x20 flipped, and 0x7E
 * closes the frame. Encoded packets and hand-written lines are fed to a reader, which hands each
 * good packet to a callback and holds an unfinished frame between calls.
 */
#include "sim/LineFraming.h"

#include <gtest/gtest.h>

#include <string_view>

#include "SimPackets.h"

namespace pst::sim {
namespace {

using test::Bytes;

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The check of no bytes is 0, so two zero bytes and a flag form a frame whose check fits; the
// reader must still pass nothing on for it.
TEST(FrameCheckTest, KnownValues) {
    const struct {
        Bytes bytes;
        uint16_t check;
    } cases[] = {
        {Text("123456789"), 0x906E},
        {{}, 0x0000},
        {Text("abc"), 0x9E25},
        {{0x7E, 0x7D}, 0xCDF1},
    };
    for (const auto& c : cases) EXPECT_EQ(FrameCheck(c.bytes), c.check) << c.bytes.size();
}

TEST(EncodeFrameTest, StuffsPacketAndCheckAndClosesWithAFlag) {
    const struct {
        const char* name;
        Bytes packet;
        Bytes frame;
    } cases[] = {
        {"plain", Text("abc"), {0x61, 0x62, 0x63, 0x25, 0x9E, 0x7E}},
        {"flag and escape", {0x7E, 0x7D}, {0x7D, 0x5E, 0x7D, 0x5D, 0xF1, 0xCD, 0x7E}},
        {"check low byte is an escape", {0x19}, {0x19, 0x38, 0x7D, 0x5D, 0x7E}},
        {"check high byte is a flag", {0x2A}, {0x2A, 0x20, 0x7D, 0x5E, 0x7E}},
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeFrame(c.packet), c.frame) << c.name;
}

// 0x7E00 is not the packet's real check, which is 0x9E25. Its low byte 00 goes first, and its high
// byte is stuffed to 7D 5E.
TEST(EncodeFrameTest, SendsTheCheckItIsGiven) {
    EXPECT_EQ(EncodeFrame(Text("abc"), 0x7E00), (Bytes{0x61, 0x62, 0x63, 0x00, 0x7D, 0x5E, 0x7E}));
}

class FrameReaderTest : public ::testing::Test {
protected:
    void Take(const Bytes& bytes) {
        reader.Take(bytes, [this](std::span<const uint8_t> p) {
            packets.emplace_back(p.begin(), p.end());
        });
    }

    FrameReader reader;
    std::vector<Bytes> packets;
};

// gtest does not let TEST and TEST_F share a suite name, hence a separate one here.
TEST(FrameReaderLineTest, UnstuffsAndChecksFrames) {
    const struct {
        const char* name;
        Bytes line;
        std::vector<Bytes> packets;
    } cases[] = {
        {"plain", {0x61, 0x62, 0x63, 0x25, 0x9E, 0x7E}, {Text("abc")}},
        {"leading flag", {0x7E, 0x61, 0x62, 0x63, 0x25, 0x9E, 0x7E}, {Text("abc")}},
        {"stuffed bytes", {0x7D, 0x5E, 0x7D, 0x5D, 0xF1, 0xCD, 0x7E}, {{0x7E, 0x7D}}},
        {"stuffed check", {0x2A, 0x20, 0x7D, 0x5E, 0x7E}, {{0x2A}}},
        {"bad check dropped, next frame kept",
         {0x61, 0x62, 0x63, 0x25, 0x9F, 0x7E, 0x19, 0x38, 0x7D, 0x5D, 0x7E},
         {{0x19}}},
        {"empty frames", {0x7E, 0x7E, 0x7E}, {}},
        {"no packet before the check", {0x00, 0x00, 0x7E}, {}},
        {"escape then flag aborts the frame",
         {0x61, 0x62, 0x7D, 0x7E, 0x19, 0x38, 0x7D, 0x5D, 0x7E},
         {{0x19}}},
    };
    for (const auto& c : cases) {
        FrameReader fresh;
        std::vector<Bytes> got;
        fresh.Take(c.line,
                   [&](std::span<const uint8_t> p) { got.emplace_back(p.begin(), p.end()); });
        EXPECT_EQ(got, c.packets) << c.name;
    }
}

TEST_F(FrameReaderTest, FrameSplitAcrossReads) {
    // Cut after every byte, so one piece ends between an escape and its byte.
    const Bytes line = {0x7D, 0x5E, 0x7D, 0x5D, 0xF1, 0xCD, 0x7E};
    for (const uint8_t b : line) Take({b});
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], (Bytes{0x7E, 0x7D}));
}

TEST_F(FrameReaderTest, ResetForgetsTheFrameUnderWay) {
    Take({0x61, 0x62});
    reader.Reset();
    // These bytes would complete "abc" if 61 62 were still held.
    Take({0x63, 0x25, 0x9E, 0x7E});
    EXPECT_TRUE(packets.empty());
    Take(EncodeFrame(Text("abc")));
    EXPECT_EQ(packets, std::vector<Bytes>{Text("abc")});
}

TEST_F(FrameReaderTest, OverlongFrameIsDroppedUpToItsFlag) {
    Bytes overlong(kMaxFrameBytes + 1, 0x11);
    overlong.push_back(0x7E);
    Take(overlong);
    EXPECT_TRUE(packets.empty());
    // The two check bytes bring this packet up to exactly kMaxFrameBytes. Its arrival also shows
    // that the overlong frame ended at its flag.
    const Bytes longest(kMaxFrameBytes - 2, 0x22);
    Take(EncodeFrame(longest));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], longest);
}

}  // namespace
}  // namespace pst::sim
