/*
 * Builds PRL images with a matching checksum, then checks which sizes and contents LoadPrlFile
 * accepts and which code it throws otherwise. Because the images are correct by construction, a
 * refusal in the size test can be blamed on the size. The checksum function is tested first
 * against known values, since the image builder depends on it. Saving is checked by reading the
 * raw file back.
 */
#include "servpara/PrlFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "servpara/ServParaCodes.h"
#include "support/TempDir.h"
#include "tests/servpara/ServParaTestSupport.h"

namespace pst {
namespace {

using test::TempDir;
using test::ThrownCode;

std::string Bytes(const std::vector<uint8_t>& data) {
    return std::string(data.begin(), data.end());
}

// `size` bytes of pattern whose last two hold the CRC of the rest, most significant first.
std::vector<uint8_t> PrlImage(size_t size) {
    std::vector<uint8_t> data(size);
    // Written as i + 2 < size because size - 2 would wrap around for sizes 0 and 1, the type being
    // unsigned.
    for (size_t i = 0; i + 2 < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    size_t body = size >= 2 ? size - 2 : 0;
    uint16_t crc = Crc16Genibus(std::span(data).first(body));
    if (size >= 2) {
        data[body] = static_cast<uint8_t>(crc >> 8);
        data[body + 1] = static_cast<uint8_t>(crc & 0xFF);
    }
    return data;
}

// 0xD64E is the published check value of CRC-16/GENIBUS for the text "123456789". Empty input
// gives 0 because the start value and the final XOR are both 0xFFFF.
TEST(Crc16GenibusTest, MatchesTheCheckValue) {
    const std::string digits = "123456789";
    EXPECT_EQ(
        Crc16Genibus(std::span(reinterpret_cast<const uint8_t*>(digits.data()), digits.size())),
        0xD64E);
    EXPECT_EQ(Crc16Genibus({}), 0x0000);
}

TEST(PrlFileTest, SizeLimitsWithACorrectCrc) {
    struct Case {
        size_t size;
        uint32_t code;  // 0: passes
    };
    // Two bytes hold a checksum with no body. Its CRC is 0x0000 and so matches, yet the file must
    // be refused. The accepted range is 3 to 4096 bytes, tested on both sides of each end.
    const Case cases[] = {
        {0, kErrPrlFileInvalid},    {2, kErrPrlFileInvalid},     {3, 0}, {4096, 0},
        {4097, kErrPrlFileInvalid}, {100000, kErrPrlFileInvalid}};
    TempDir dir;
    for (const auto& c : cases) {
        std::string path = dir.File("prl" + std::to_string(c.size) + ".bin");
        std::vector<uint8_t> image = PrlImage(c.size);
        test::WriteFile(path, Bytes(image));
        std::vector<uint8_t> loaded;
        EXPECT_EQ(ThrownCode([&] { loaded = LoadPrlFile(path); }), c.code) << c.size;
        if (c.code == 0) {
            EXPECT_EQ(loaded, image) << c.size;
        }
    }
}

TEST(PrlFileTest, AWrongCrcIsRefused) {
    TempDir dir;
    // One bit is flipped in the first body byte, then in the high and the low checksum byte, so
    // both halves of the stored CRC are shown to be compared.
    for (size_t flip : {size_t{0}, size_t{4094}, size_t{4095}}) {
        std::vector<uint8_t> image = PrlImage(4096);
        image[flip] ^= 0x01;
        test::WriteFile(dir.File("bad.prl"), Bytes(image));
        EXPECT_EQ(ThrownCode([&] { LoadPrlFile(dir.File("bad.prl")); }), kErrPrlFileInvalid)
            << flip;
    }
}

// A missing file, a folder and an empty path share one code, distinct from the one for bad
// contents.
TEST(PrlFileTest, AFileThatCannotBeReadIsNotFound) {
    TempDir dir;
    EXPECT_EQ(ThrownCode([&] { LoadPrlFile(dir.File("missing.prl")); }), kErrFileNotFound);
    EXPECT_EQ(ThrownCode([&] { LoadPrlFile(dir.Path()); }), kErrFileNotFound);
    EXPECT_EQ(ThrownCode([&] { LoadPrlFile(""); }), kErrFileNotFound);
}

TEST(PrlFileTest, SavedPrlReplacesTheFileWhole) {
    TempDir dir;
    std::string path = dir.File("read.prl");
    // The old file is longer than the new data, so any leftover tail would show. The single
    // directory entry counted below proves that no temporary file remains.
    test::WriteFile(path, std::string(5000, 'x'));
    std::vector<uint8_t> data = {0x00, 0x7E, 0xFF, 0x0A};
    ASSERT_TRUE(SavePrlFile(path, data));
    EXPECT_EQ(test::ReadFile(path), Bytes(data));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_FALSE(SavePrlFile(dir.File("no/such/folder.prl"), data));
}

}  // namespace
}  // namespace pst
