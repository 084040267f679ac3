/*
 * Tests both directions of the HDLC framing. EncodeHdlcFrame adds the check value (FCS), stuffs
 * flag and escape bytes and closes with a flag; HdlcFrameAssembler cuts a byte stream at the flags
 * and undoes the stuffing. The assembler does not judge the check value, so its frames still end
 * with those two bytes until CheckedPacket verifies and removes them. Push, which takes single
 * bytes, is tested against literal frames and then serves as the reference for PushSome, which
 * takes whole pieces.
 */
#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include "CoreCode/HOST_HdlcFrame.h"

namespace pst {
namespace {

using Bytes = std::vector<uint8_t>;

// The encoder writes into a buffer of full size and returns the length used. A frame that does not
// fit returns 0 and so comes back empty.
Bytes Encode(const Bytes& packet, bool leadingFlag) {
    Bytes out(kMaxFrameSize);
    out.resize(EncodeHdlcFrame(packet, leadingFlag, out));
    return out;
}

// Every frame the assembler produces from a byte stream.
std::vector<Bytes> Assemble(const Bytes& stream, int* overflows = nullptr) {
    HdlcFrameAssembler assembler;
    std::vector<Bytes> frames;
    for (uint8_t b : stream) {
        auto r = assembler.Push(b);
        if (r == HdlcFrameAssembler::Result::kFrame) {
            // Copied before the next byte is pushed, so the collected frames do not depend on what
            // the assembler does with its buffer later.
            auto f = assembler.Frame();
            frames.emplace_back(f.begin(), f.end());
        } else if (r == HdlcFrameAssembler::Result::kOverflow && overflows) {
            ++*overflows;
        }
    }
    return frames;
}

TEST(Crc16X25Test, TableAndCheckValues) {
    EXPECT_EQ(kCrc16X25Table[0], 0x0000);
    EXPECT_EQ(kCrc16X25Table[1], 0x1189);
    EXPECT_EQ(kCrc16X25Table[2], 0x2312);
    EXPECT_EQ(kCrc16X25Table[3], 0x329B);
    const std::string_view check = "123456789";
    const Bytes text(check.begin(), check.end());
    EXPECT_EQ(Crc16X25(text), 0x906E);
    Bytes withFcs = text;
    // The check value 0x906E is sent low byte first. Running the CRC over text and check value
    // together gives a fixed residue, so a receiver can test a frame without computing and
    // comparing the two parts separately.
    withFcs.push_back(0x6E);
    withFcs.push_back(0x90);
    EXPECT_EQ(Crc16X25(withFcs), kCrcGoodResidue);
}

TEST(HdlcEncodeTest, FramesAndStuffs) {
    struct Case {
        Bytes packet;
        bool leadingFlag;
        Bytes frame;
    };
    // The check value of these three bytes is 0x9E25 and goes out as 25 9E. The leading flag is
    // not part of the CRC, so both frames carry the same one.
    const Case cases[] = {
        {{0x61, 0x62, 0x63}, false, {0x61, 0x62, 0x63, 0x25, 0x9E, 0x7E}},
        {{0x61, 0x62, 0x63}, true, {0x7E, 0x61, 0x62, 0x63, 0x25, 0x9E, 0x7E}},
    };
    for (const auto& c : cases) EXPECT_EQ(Encode(c.packet, c.leadingFlag), c.frame);

    // A flag becomes 7D 5E and an escape 7D 5D, the second byte being the original XOR 0x20. Only
    // the first five bytes are compared, as the check value follows them.
    const Bytes stuffed = Encode({0x7E, 0x01, 0x7D}, false);
    ASSERT_GE(stuffed.size(), 5u);
    EXPECT_EQ(Bytes(stuffed.begin(), stuffed.begin() + 5), (Bytes{0x7D, 0x5E, 0x01, 0x7D, 0x5D}));
}

TEST(HdlcEncodeTest, FcsBytesAreStuffedToo) {
    // Search a two-byte packet whose FCS holds a flag or an escape byte.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const Bytes packet = {static_cast<uint8_t>(a), static_cast<uint8_t>(b)};
            // Packet bytes that need stuffing are passed over, so the packet takes up frame bytes
            // 0 and 1 and the check value starts at index 2.
            if (a == 0x7E || a == 0x7D || b == 0x7E || b == 0x7D) continue;
            const uint16_t fcs = Crc16X25(packet);
            // Looks for a low check byte equal to the flag, the first one sent. Left unstuffed, it
            // would end the frame too early.
            if ((fcs & 0xFF) != 0x7E) continue;
            const Bytes frame = Encode(packet, false);
            EXPECT_EQ(frame[2], 0x7D);
            EXPECT_EQ(frame[3], 0x5E);
            auto frames = Assemble(frame);
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(CheckedPacket(frames[0]).size(), 2u);
            return;
        }
    }
    // Reached only when no packet matched, so the test cannot pass without having checked a frame.
    FAIL() << "no packet found";
}

TEST(HdlcEncodeTest, SizeLimits) {
    Bytes out(kMaxFrameSize);
    const Bytes largest(kMaxPacketSize, 0x01);
    // The 4 extra bytes are the two flags and the two check bytes; nothing in this frame needs
    // stuffing.
    EXPECT_EQ(EncodeHdlcFrame(largest, true, out), kMaxPacketSize + 4);
    // Stuffing doubles a packet of flags past the frame size.
    const Bytes flags(kMaxPacketSize, 0x7E);
    EXPECT_EQ(EncodeHdlcFrame(flags, false, out), 0u);
}

TEST(HdlcEncodeTest, SecretPositionsFollowTheStuffing) {
    const Bytes packet = {0x41, 0x7E, 0x33, 0x34};
    // Offset 1 and length 2 cover 7E and 33 in the packet. The stuffed 7E grows to two bytes, so
    // in the frame the ranges are 2 to 3 and 4, one for each packet byte, counted from the leading
    // flag.
    const SecretRange secret[] = {{1, 2}};
    std::vector<SecretRange> frameSecrets;
    Bytes out(64);
    const size_t n = EncodeHdlcFrame(packet, true, out, secret, &frameSecrets);
    ASSERT_GT(n, 0u);
    // Flag, 41, [7D 5E], [33], 34, [FCS..], flag
    ASSERT_EQ(frameSecrets.size(), 3u);
    EXPECT_EQ(frameSecrets[0].offset, 2u);
    EXPECT_EQ(frameSecrets[0].length, 2u);
    EXPECT_EQ(frameSecrets[1].offset, 4u);
    EXPECT_EQ(frameSecrets[1].length, 1u);
    EXPECT_EQ(frameSecrets[2].offset, 6u);
    // The check value is reported as a range too. It is measured up to the closing flag, because
    // its length depends on whether it was stuffed.
    EXPECT_EQ(frameSecrets[2].offset + frameSecrets[2].length, n - 1);
}

TEST(HdlcAssemblerTest, Unstuffing) {
    struct Case {
        Bytes stream;
        std::vector<Bytes> frames;
    };
    // Only 7D 5D and 7D 5E count as escape pairs. 7D before another byte is kept as it stands, and
    // 7D before a flag is kept while the flag still ends the frame. Flags in a row give no empty
    // frames.
    const Case cases[] = {
        {{0x7D, 0x5D, 0x5D, 0x7E}, {{0x7D, 0x5D}}},
        {{0x7D, 0x5E, 0x7E}, {{0x7E}}},
        {{0x7D, 0x5E, 0x7D, 0x5E, 0x7E}, {{0x7E, 0x7E}}},
        {{0x01, 0x7D, 0x41, 0x7E}, {{0x01, 0x7D, 0x41}}},
        {{0x01, 0x02, 0x7D, 0x7E}, {{0x01, 0x02, 0x7D}}},
        {{0x7E, 0x7E, 0x7E}, {}},
        {{0x7E, 0x01, 0x7E, 0x7E, 0x02, 0x7E}, {{0x01}, {0x02}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Assemble(c.stream), c.frames);
}

TEST(HdlcAssemblerTest, FrameSizeLimit) {
    // A frame may hold 66550 bytes when its flag comes; one more byte before the flag overflows.
    for (size_t length : {kMaxPacketSize - 1, kMaxPacketSize, kMaxPacketSize + 1}) {
        Bytes stream(length, 0x01);
        stream.push_back(0x7E);
        // A short second frame shows whether the assembler finds its way back after an overflow.
        stream.push_back(0x09);
        stream.push_back(0x7E);
        int overflows = 0;
        auto frames = Assemble(stream, &overflows);
        if (length <= kMaxPacketSize) {
            ASSERT_EQ(frames.size(), 2u);
            EXPECT_EQ(frames[0].size(), length);
            EXPECT_EQ(overflows, 0);
        } else {
            // The oversized frame is dropped and reading starts over with the next frame.
            EXPECT_EQ(overflows, 1);
            // How many frames come out after the overflow is left open; only the last one has to
            // be the short frame.
            ASSERT_FALSE(frames.empty());
            EXPECT_EQ(frames.back(), Bytes{0x09});
        }
    }
}

// Frames and overflows from PushSome over pieces of a stream.
std::vector<Bytes> AssembleInPieces(const Bytes& stream, size_t piece, int& overflows) {
    HdlcFrameAssembler assembler;
    std::vector<Bytes> frames;
    // There is no step in the loop head: `at` moves on by what PushSome has taken.
    for (size_t at = 0; at < stream.size();) {
        std::span<const uint8_t> rest(stream.data() + at, std::min(piece, stream.size() - at));
        while (!rest.empty()) {
            HdlcFrameAssembler::Result result;
            // One call reports one result and may stop before the end of the piece, so the rest is
            // handed in again. Each call must take at least a byte, or this loop would not end.
            const size_t taken = assembler.PushSome(rest, result);
            EXPECT_GT(taken, 0u);
            rest = rest.subspan(taken);
            at += taken;
            if (result == HdlcFrameAssembler::Result::kFrame) {
                auto f = assembler.Frame();
                frames.emplace_back(f.begin(), f.end());
            } else if (result == HdlcFrameAssembler::Result::kOverflow) {
                ++overflows;
            }
        }
    }
    return frames;
}

TEST(HdlcAssemblerTest, BulkPushMatchesBytePush) {
    // Streams rich in flags, escapes and the bytes that end escape pairs, and long plain runs.
    std::mt19937 random(7);
    const uint8_t special[] = {0x7E, 0x7D, 0x5E, 0x5D};
    for (int round = 0; round < 200; ++round) {
        // Now and then a run long enough to overflow a frame comes first.
        const size_t longRun = round % 50 == 0 ? kMaxPacketSize + 20 : 0;
        Bytes stream(longRun + 1 + random() % 3000, 0x41);
        // The long run keeps its plain 0x41 bytes, so in rounds 0, 50, 100 and 150 it is sure to
        // pass the frame limit before any flag comes.
        for (size_t i = longRun; i < stream.size(); ++i)
            stream[i] =
                (random() % 4 == 0) ? special[random() % 4] : static_cast<uint8_t>(random());
        int byteOverflows = 0, bulkOverflows = 0;
        const auto expected = Assemble(stream, &byteOverflows);
        // Small pieces split escape pairs across calls, which tests the state kept between them;
        // the last size gives the whole stream at once.
        for (size_t piece : {size_t(1), size_t(7), size_t(4096), stream.size()}) {
            bulkOverflows = 0;
            EXPECT_EQ(AssembleInPieces(stream, piece, bulkOverflows), expected)
                << round << "/" << piece;
            EXPECT_EQ(bulkOverflows, byteOverflows) << round << "/" << piece;
        }
    }
}

TEST(HdlcAssemblerTest, CheckedPacketDropsBadFrames) {
    Bytes frame = Encode({0x0C, 0x01}, false);
    // CheckedPacket expects a frame as the assembler delivers it, with the check value but without
    // the flag.
    frame.pop_back();  // the flag
    EXPECT_EQ(CheckedPacket(frame).size(), 2u);
    Bytes bad = frame;
    bad[0] ^= 0x01;
    EXPECT_TRUE(CheckedPacket(bad).empty());
    // Two bytes could hold only a check value and no packet, so they are refused like an empty
    // frame.
    Bytes tiny = {0x01, 0x02};
    EXPECT_TRUE(CheckedPacket(tiny).empty());
    Bytes none;
    EXPECT_TRUE(CheckedPacket(none).empty());
}

}  // namespace
}  // namespace pst
