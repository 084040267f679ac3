/*
 * Sends a PRL in 125-byte fragments and reads it back the same way. Write collects the fragments
 * in the PrlTransfer object and fills the stored Prl only when the last one has come; a fragment
 * out of order ends the write. Read is static and works from the stored Prl alone.
 */
#include "sim/PrlTransfer.h"

#include <gtest/gtest.h>

#include <numeric>

#include "SimPackets.h"

namespace pst::sim {
namespace {

using test::Bytes;

// Five header bytes (sequence, more flag, NAM, bit count low byte first), then up to 120 data
// bytes. The byte count is rounded up and capped, so 961 bits fill 120 bytes, not 121, and stay
// inside the array.
std::array<uint8_t, 125> Fragment(uint8_t sequence, bool more, uint16_t bits, uint8_t fill = 0,
                                  uint8_t nam = 0) {
    std::array<uint8_t, 125> f{};
    f[0] = sequence;
    f[1] = more ? 1 : 0;
    f[2] = nam;
    PutLe16(f, 3, bits);
    std::fill_n(f.begin() + 5, std::min<size_t>((bits + 7) / 8, 120), fill);
    return f;
}

Bytes Reply(uint8_t status, uint16_t nvStatus = 0) {
    return {status, static_cast<uint8_t>(nvStatus), static_cast<uint8_t>(nvStatus >> 8)};
}

Bytes Write(PrlTransfer& t, const std::array<uint8_t, 125>& f, Prl& stored) {
    const auto r = t.Write(f, stored);
    return Bytes(r.begin(), r.end());
}

TEST(PrlTransferTest, ThousandBitsGoInTwoFragmentsAndComeBackTheSame) {
    PrlTransfer t;
    Prl stored;
    EXPECT_EQ(Write(t, Fragment(0, true, 960, 0x11), stored), Reply(kPrlWriteDone));
    EXPECT_EQ(stored.bits, 0u);  // nothing stored before the last fragment
    EXPECT_EQ(Write(t, Fragment(1, false, 40, 0x22), stored), Reply(kPrlWriteDone));
    EXPECT_EQ(stored.bits, 1000u);
    // 960 + 40 bits are 120 + 5 bytes, so index 119 is the first fragment's last byte and 120 the
    // second's first.
    ASSERT_EQ(stored.data.size(), 125u);
    EXPECT_EQ(stored.data[119], 0x11);
    EXPECT_EQ(stored.data[120], 0x22);

    const uint8_t first[] = {0, 0};
    const auto r0 = PrlTransfer::Read(first, stored);
    // Seven bytes precede the data: status, two NV status bytes, sequence, more flag and the bit
    // count, here 0x03C0 = 960.
    EXPECT_EQ(Bytes(r0.begin(), r0.begin() + 7), (Bytes{2, 0, 0, 0, 1, 0xC0, 0x03}));
    EXPECT_EQ(r0[7 + 119], 0x11);
    const uint8_t second[] = {1, 0};
    const auto r1 = PrlTransfer::Read(second, stored);
    EXPECT_EQ(Bytes(r1.begin(), r1.begin() + 7), (Bytes{2, 0, 0, 1, 0, 40, 0}));
    EXPECT_EQ(Bytes(r1.begin() + 7, r1.begin() + 13), (Bytes{0x22, 0x22, 0x22, 0x22, 0x22, 0}));
}

TEST(PrlTransferTest, FragmentsOutOfOrderEndTheWrite) {
    struct Case {
        const char* name;
        std::vector<uint8_t> sequences;  // all but the last are taken
    };
    const Case cases[] = {
        {"starts at 1", {1}},
        {"skips one", {0, 2}},
        {"repeats one", {0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrlTransfer t;
        // A value stored beforehand shows that a failed write leaves it alone.
        Prl stored{{0xAB}, 8};
        for (size_t i = 0; i + 1 < c.sequences.size(); ++i)
            ASSERT_EQ(Write(t, Fragment(c.sequences[i], true, 960), stored), Reply(0));
        EXPECT_EQ(Write(t, Fragment(c.sequences.back(), false, 8), stored),
                  Reply(kPrlWriteBadOrder));
        // The write is over: the next fragment does not continue it, fragment 0 starts anew.
        EXPECT_EQ(Write(t, Fragment(c.sequences.back() + 1, false, 8), stored),
                  Reply(kPrlWriteBadOrder));
        EXPECT_EQ(stored, (Prl{{0xAB}, 8}));
        EXPECT_EQ(Write(t, Fragment(0, false, 16, 0x5A), stored), Reply(0));
        EXPECT_EQ(stored, (Prl{{0x5A, 0x5A}, 16}));
    }
}

TEST(PrlTransferTest, RefusesBadFragmentsAndTooLongAPrl) {
    PrlTransfer t;
    Prl stored;
    EXPECT_EQ(Write(t, Fragment(0, false, 961), stored),
              Reply(kPrlWriteNvFailure, kNvBadParameter));
    EXPECT_EQ(Write(t, Fragment(0, false, 8, 0, 2), stored),
              Reply(kPrlWriteNvFailure, kNvBadParameter));
    // The short counts accepted in these tests are on last fragments, while this one announces
    // more.
    EXPECT_EQ(Write(t, Fragment(0, true, 100), stored), Reply(kPrlWriteNvFailure, kNvBadParameter));

    const size_t fits = kMaxPrlBytes / 120;
    for (size_t i = 0; i < fits; ++i)
        ASSERT_EQ(Write(t, Fragment(static_cast<uint8_t>(i), true, 960), stored), Reply(0)) << i;
    // The fragments so far still fit in kMaxPrlBytes; one more of 120 bytes cannot.
    EXPECT_EQ(Write(t, Fragment(static_cast<uint8_t>(fits), false, 960), stored),
              Reply(kPrlWriteTooLong));
    EXPECT_EQ(stored.bits, 0u);
}

TEST(PrlTransferTest, ReadsThatFindNoFragment) {
    const uint8_t first[] = {0, 0};
    const auto none = PrlTransfer::Read(first, Prl{});
    EXPECT_EQ(Bytes(none.begin(), none.begin() + 3), (Bytes{kPrlReadFailure, kNvNotActive, 0}));
    const Prl stored{{1, 2}, 16};
    const uint8_t past[] = {1, 0};
    // Sixteen bits end within fragment 0, so fragment 1 lies past the end.
    const auto beyond = PrlTransfer::Read(past, stored);
    EXPECT_EQ(Bytes(beyond.begin(), beyond.begin() + 4),
              (Bytes{kPrlReadFailure, kNvBadParameter, 0, 1}));
}

}  // namespace
}  // namespace pst::sim
