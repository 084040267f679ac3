/*
 * Builds images in memory and on disk and checks the writer's layout, size rules and refusals.
 * Expected offsets and lengths are mostly plain numbers, so a wrong layout constant cannot hide by
 * being used on both sides. Problem gives a text for fields that make no valid image; Build then
 * returns no bytes and Write returns false.
 */
#include "download/ImageFileWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "CoreCode/HOST_HdlcFrame.h"
#include "download/ImageFileFixture.h"
#include "download/ImageLayout.h"

namespace pst {
namespace {

using test::Bytes;
using test::PatternData;

TEST(ImageFileWriterTest, LaysOutTheHeader) {
    const std::string digits = "123456789";
    const Bytes data(digits.begin(), digits.end());
    const Bytes image = ImageFileWriter({"HW-MV215", "V1.0", 0}).Build(data);
    ASSERT_EQ(image.size(), 194u + 9u);
    const std::span<const uint8_t> header(image.data(), 194);
    EXPECT_EQ(GetLe32(header, 0), 194u);
    EXPECT_EQ(GetLe32(header, 4), 9u);
    EXPECT_EQ(image::HeaderText(header, 8, 50), "HW-MV215");
    EXPECT_EQ(image::HeaderText(header, 58, 32), "V1.0");
    // The chunk table starts at byte 192 with two bytes per entry. Nine data bytes need just one
    // entry, hence the 194-byte header.
    EXPECT_EQ(GetLe16(header, 192), 0x906E);  // the CRC's check value over the digits

    // The header CRC is taken over the whole header with its own two bytes at 90 set to zero, so
    // the test must clear them before computing it again.
    Bytes zeroed(header.begin(), header.end());
    zeroed[90] = zeroed[91] = 0;
    EXPECT_EQ(GetLe16(header, 90), Crc16X25(zeroed));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin() + 194));
}

TEST(ImageFileWriterTest, HeaderHoldsOneEntryPerChunkAndAFinalOne) {
    struct Case {
        uint32_t dataLength;
        uint32_t headerLength;
    };
    // The length is 192 + 2 * (dataLength / 16384 + 1), with the division rounded down. For 5 *
    // 16384 that is 192 + 12 = 204, and one byte more changes nothing because the final entry is
    // already there.
    const Case cases[] = {
        {0, 194}, {16383, 194}, {16384, 196}, {5 * 16384, 204}, {5 * 16384 + 1, 204},
    };
    for (const auto& c : cases) {
        const ImageFileWriter writer({"HW", "V", 0});
        EXPECT_EQ(writer.HeaderLength(c.dataLength), c.headerLength) << c.dataLength;
        const Bytes image = writer.Build(PatternData(c.dataLength));
        ASSERT_EQ(image.size(), c.headerLength + c.dataLength);
        const size_t finalEntry = c.headerLength - 2;
        // The last entry covers the rest after the whole chunks: nothing for a multiple.
        EXPECT_EQ(GetLe16(image, finalEntry) == 0, c.dataLength % 16384 == 0) << c.dataLength;
    }
}

TEST(ImageFileWriterTest, RefusesFieldsThatMakeNoValidImage) {
    struct Case {
        ImageFields fields;
        uint64_t dataLength;
        bool ok;
    };
    // Text needs room for a closing zero byte: 49 characters fit the 50-byte field and 31 the
    // 32-byte one. A header length of 0 picks the smallest that fits; otherwise 194 to 10240 is
    // accepted if the table fits, and 16384 data bytes already need 196. The last length would
    // become 0 if cut to 32 bits.
    const Case cases[] = {
        {{std::string(49, 'h'), std::string(31, 'v'), 0}, 10, true},
        {{std::string(50, 'h'), "V", 0}, 10, false},
        {{"HW", std::string(32, 'v'), 0}, 10, false},
        {{"HW", "V", 194}, 16383, true},
        {{"HW", "V", 194}, 16384, false},
        {{"HW", "V", 193}, 10, false},
        {{"HW", "V", 10240}, 10, true},
        {{"HW", "V", 10241}, 10, false},
        {{"HW", "V", 0}, image::kMaxDataLength, true},
        {{"HW", "V", 0}, image::kMaxDataLength + 1ull, false},
        {{"HW", "V", 0}, 0x100000000ull, false},
    };
    for (const auto& c : cases) {
        const ImageFileWriter writer(c.fields);
        EXPECT_EQ(writer.Problem(c.dataLength).empty(), c.ok)
            << c.fields.headerLength << " " << c.dataLength << ": " << writer.Problem(c.dataLength);
    }
    const ImageFileWriter tooSmall({"HW", "V", 194});
    EXPECT_TRUE(tooSmall.Build(PatternData(16384)).empty());
}

class ImageFileWriterWriteTest : public test::ImageFileFixture {};

TEST_F(ImageFileWriterWriteTest, WriteFailsOnProblemOrUnwritablePath) {
    const ImageFileWriter writer({"HW", "V", 0});
    EXPECT_TRUE(writer.Write(dir.File("ok.bin"), PatternData(10)));
    EXPECT_EQ(test::ReadFile(dir.File("ok.bin")).size(), 204u);
    EXPECT_FALSE(writer.Write(dir.File("missing/folder.bin"), PatternData(10)));
    // The folder exists here, so the refusal comes from the header length of 193 alone.
    EXPECT_FALSE(ImageFileWriter({"HW", "V", 193}).Write(dir.File("bad.bin"), PatternData(10)));
}

}  // namespace
}  // namespace pst
