/*
 * Feeds packets to a BootLoader and checks the answer to each, an acknowledgement or a refusal
 * with its reason. An image arrives as a begin packet, data packets numbered from 1 and an end
 * packet, and the finished image is reported with the answer to the end. The loader keeps state
 * between packets, so each test starts a new one and first brings it to the state it needs.
 */
#include "sim/BootLoader.h"

#include <gtest/gtest.h>

#include "SimPackets.h"

namespace pst::sim {
namespace {

using test::Bytes;
using test::ImageBegin;
using test::ImageData;
using test::ImageEnd;

// One refusal: the packets that set up the state, then the packet that must be refused and the
// expected reason.
struct SequenceCase {
    const char* name;
    std::vector<Bytes> before;  // each of these is acknowledged
    Bytes packet;
    uint16_t reason;
};

TEST(BootLoaderTest, RefusedPacketsGiveTheirReason) {
    const Bytes four(4, 0xAA);
    Bytes shortData = ImageData(1, four);
    // Dropping the last byte leaves a length field that promises four bytes while three follow.
    shortData.pop_back();
    Bytes flaglessBegin = ImageBegin(8, 4);
    // Byte 10 carries the flag that has to agree with image type 8, so clearing it makes an
    // otherwise correct begin packet inconsistent.
    flaglessBegin[10] = 0;
    // The begin helper takes type and then length, the end helper length and then type. In the
    // overflow row 6 bytes are announced and the second packet would make 8. In the first mismatch
    // row 8 are announced and 4 have arrived.
    const SequenceCase cases[] = {
        {"unknown packet", {}, {0x44, 1}, kNakUnknownPacket},
        {"begin too short", {}, Bytes(11, 0x41), kNakBadLength},
        {"reset with payload", {}, {0x0A, 0}, kNakBadLength},
        {"type 8 without its flag", {}, flaglessBegin, kNakBadFlags},
        {"data without begin", {}, ImageData(1, four), kNakNoImage},
        {"end without begin", {}, ImageEnd(4, 1), kNakNoImage},
        {"data length field wrong", {ImageBegin(1, 4)}, shortData, kNakBadLength},
        {"first sequence 0", {ImageBegin(1, 8)}, ImageData(0, four), kNakBadSequence},
        {"first sequence 2", {ImageBegin(1, 8)}, ImageData(2, four), kNakBadSequence},
        {"sequence skipped",
         {ImageBegin(1, 12), ImageData(1, four)},
         ImageData(3, four),
         kNakBadSequence},
        {"more data than announced",
         {ImageBegin(1, 6), ImageData(1, four)},
         ImageData(2, four),
         kNakOverflow},
        {"end before all data",
         {ImageBegin(1, 8), ImageData(1, four)},
         ImageEnd(8, 1),
         kNakSizeMismatch},
        {"end with another length",
         {ImageBegin(1, 4), ImageData(1, four)},
         ImageEnd(5, 1),
         kNakSizeMismatch},
        {"end flag differs", {ImageBegin(1, 4), ImageData(1, four)}, ImageEnd(4, 8), kNakBadFlags},
        {"begin after a reset forgets nothing but the image",
         {ImageBegin(1, 4), {0x0A}},
         ImageData(1, four),
         kNakNoImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BootLoader loader;
        // A failed setup stops the test here, since the refusal checked next would then have
        // another cause.
        for (const auto& p : c.before) ASSERT_EQ(loader.Handle(p).answer, test::kAck);
        const auto outcome = loader.Handle(c.packet);
        EXPECT_EQ(outcome.answer, test::Nak(c.reason));
        EXPECT_FALSE(outcome.completed);
    }
}

// The three bytes "abc" are split over two packets, and the digest is the well-known SHA-256 of
// "abc". The hash therefore covers the joined payloads in order, without packet headers.
TEST(BootLoaderTest, CompletedImageCarriesTypeLengthAndDigest) {
    BootLoader loader;
    EXPECT_EQ(loader.Handle(ImageBegin(8, 3)).answer, test::kAck);
    EXPECT_EQ(loader.Handle(ImageData(1, {'a', 'b'})).answer, test::kAck);
    EXPECT_EQ(loader.Handle(ImageData(2, {'c'})).answer, test::kAck);
    const auto outcome = loader.Handle(ImageEnd(3, 8));
    EXPECT_EQ(outcome.answer, test::kAck);
    ASSERT_TRUE(outcome.completed);
    EXPECT_EQ(
        *outcome.completed,
        (ReceivedImage{8, 3, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"}));
}

// With length 0 announced, the end packet may follow the begin directly. The digest is SHA-256 of
// no bytes.
TEST(BootLoaderTest, EmptyImageNeedsNoData) {
    BootLoader loader;
    loader.Handle(ImageBegin(5, 0));
    const auto outcome = loader.Handle(ImageEnd(0, 5));
    ASSERT_TRUE(outcome.completed);
    EXPECT_EQ(outcome.completed->sha256,
              "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
}

// A sender that missed an answer repeats its packet, and the loader must accept the repeat without
// storing the data again.
TEST(BootLoaderTest, ResentPacketsAreAcknowledgedOnce) {
    BootLoader loader;
    loader.Handle(ImageBegin(1, 3));
    loader.Handle(ImageData(1, {'a', 'b'}));
    EXPECT_EQ(loader.Handle(ImageData(1, {'a', 'b'})).answer, test::kAck);  // Ack was lost
    loader.Handle(ImageData(2, {'c'}));
    const auto first = loader.Handle(ImageEnd(3, 1));
    ASSERT_TRUE(first.completed);
    // The digest still starts like that of "abc", so the repeated "ab" was not added twice.
    EXPECT_EQ(first.completed->sha256.substr(0, 8), "BA7816BF");
    // A repeated end is acknowledged but reports no second completion, so the image is not handled
    // twice. An end with another length is no repeat and finds no open image.
    const auto again = loader.Handle(ImageEnd(3, 1));
    EXPECT_EQ(again.answer, test::kAck);
    EXPECT_FALSE(again.completed);
    EXPECT_EQ(loader.Handle(ImageEnd(4, 1)).answer, test::Nak(kNakNoImage));
}

TEST(BootLoaderTest, ResetIsAcknowledgedAndReported) {
    BootLoader loader;
    const auto outcome = loader.Handle(Bytes{0x0A});
    EXPECT_EQ(outcome.answer, test::kAck);
    EXPECT_TRUE(outcome.reset);
}

}  // namespace
}  // namespace pst::sim
