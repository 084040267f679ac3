/*
 * Exercises the two readers of image files with valid images and with copies damaged in one chosen
 * way. ImageFile checks the whole file in Open, and its tests pin which failure each kind of
 * damage gives. ImageDataReader hands out the data in pieces and checks it again as it goes, so
 * its tests change the file after a successful Open. Most images come from the fixture's writer; a
 * damaged header is sealed again when a check behind the header CRC is to be reached. Carried from
 * check to transfer, the header CRC ties both to the same image.
 */
#include "download/ImageFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "download/ImageDataReader.h"
#include "download/ImageFileFixture.h"

namespace pst {
namespace {

using test::Bytes;
using test::PatternData;
using F = ImageFile::Failure;

constexpr size_t kChunk = image::kChunkSize;

class ImageFileTest : public test::ImageFileFixture {
protected:
    ImageFile file;
};

// Leaves the header CRC as it was; a caller that needs a matching one must seal the header
// afterwards.
void SetHeaderLength(Bytes& b, uint32_t h) { PutLe32(b, image::kHeaderLengthOffset, h); }
uint32_t HeaderLength(const Bytes& b) { return GetLe32(b, image::kHeaderLengthOffset); }
void AddToDataLength(Bytes& b, int delta) {
    // A negative delta works through unsigned wrap-around: adding -1 to 100 gives 99 modulo 2^32.
    PutLe32(b, image::kDataLengthOffset,
            static_cast<uint32_t>(GetLe32(b, image::kDataLengthOffset) + delta));
}
// Cuts the header down to h bytes, as if the image were built with too small a header.
void ShrinkHeader(Bytes& b, uint32_t h) {
    // The old header length is still needed here, so the field is overwritten only afterwards.
    // Erasing from h to the old end moves the data up directly behind the shorter header, which
    // keeps the file length consistent and leaves the table as the only thing wrong.
    b.erase(b.begin() + h, b.begin() + HeaderLength(b));
    SetHeaderLength(b, h);
    ImageFileWriter::SealHeader(std::span(b).first(h));
}

// The expected failures also fix the order of the checks. A changed header length is reported as
// such although the header CRC no longer matches, and a wrong file length is reported before any
// chunk CRC. Code that reorders the checks in Open will fail here even if it still refuses the
// same files.
TEST_F(ImageFileTest, OpenVerifiesEveryPartOfTheFile) {
    struct Case {
        const char* name;
        size_t dataLength;
        uint32_t headerLength;  // 0: the smallest that fits
        std::function<void(Bytes&)> damage;
        F expected;
    };
    const size_t d = 3 * kChunk + 100;  // chunks 0, 1, 2 whole and a short last one
    // Takes a function instead of an offset because some positions, such as the first data byte or
    // the last byte, are known only once the image is built. Flipping a single bit always changes
    // a CRC.
    const auto flipAt = [](const std::function<size_t(const Bytes&)>& at) {
        return [at](Bytes& b) { b[at(b)] ^= 0x01; };
    };
    const Case cases[] = {
        {"smallest header", 100, 194, nullptr, F::kNone},
        {"largest header", 100, 10240, nullptr, F::kNone},
        {"no data", 0, 0, nullptr, F::kNone},
        {"one byte short of a chunk in 194 bytes", kChunk - 1, 194, nullptr, F::kNone},
        {"exactly one chunk", kChunk, 0, nullptr, F::kNone},
        {"exact chunk multiple", 3 * kChunk, 0, nullptr, F::kNone},
        {"chunk multiple plus one", 3 * kChunk + 1, 0, nullptr, F::kNone},
        {"spare header room", d, 4000, nullptr, F::kNone},

        {"header length 193", 100, 194, [](Bytes& b) { SetHeaderLength(b, 193); },
         F::kHeaderLength},
        {"header length 10241", 100, 10240, [](Bytes& b) { SetHeaderLength(b, 10241); },
         F::kHeaderLength},
        {"header length 0", 100, 0, [](Bytes& b) { SetHeaderLength(b, 0); }, F::kHeaderLength},

        {"flipped identity byte", 100, 0, flipAt([](const Bytes&) { return 10; }), F::kHeaderCrc},
        {"flipped byte after the CRC field", 100, 0, flipAt([](const Bytes&) { return 100; }),
         F::kHeaderCrc},
        {"flipped byte in the header tail", 100, 300, flipAt([](const Bytes&) { return 299; }),
         F::kHeaderCrc},
        {"wrong header CRC", 100, 0, flipAt([](const Bytes&) { return 90; }), F::kHeaderCrc},

        {"file one byte longer", d, 0, [](Bytes& b) { b.push_back(0); }, F::kFileLength},
        {"file one byte shorter", d, 0, [](Bytes& b) { b.pop_back(); }, F::kFileLength},
        {"data length one more", d, 0,
         [](Bytes& b) {
             // The file keeps its size while the header claims one byte more. Without the new seal
             // the header CRC would fail first and the length comparison would not be reached.
             AddToDataLength(b, 1);
             Reseal(b);
         },
         F::kFileLength},
        {"data length one less", d, 0,
         [](Bytes& b) {
             AddToDataLength(b, -1);
             Reseal(b);
         },
         F::kFileLength},
        {"truncated in the data", d, 0, [](Bytes& b) { b.resize(b.size() - kChunk); },
         F::kFileLength},

        {"table does not fit 194 bytes", kChunk, 0, [](Bytes& b) { ShrinkHeader(b, 194); },
         F::kChunkTable},
        {"table without its final empty entry", 2 * kChunk, 0,
         [](Bytes& b) { ShrinkHeader(b, 196); }, F::kChunkTable},

        {"flipped byte in the first chunk", d, 0,
         flipAt([](const Bytes& b) { return HeaderLength(b); }), F::kChunkCrc},
        {"flipped byte in a middle chunk", d, 0,
         flipAt([](const Bytes& b) { return HeaderLength(b) + kChunk + 5; }), F::kChunkCrc},
        {"flipped last byte", d, 0, flipAt([](const Bytes& b) { return b.size() - 1; }),
         F::kChunkCrc},
        {"flipped last byte of a whole chunk", 3 * kChunk, 0,
         flipAt([](const Bytes& b) { return b.size() - 1; }), F::kChunkCrc},
        {"swapped table entries", d, 0,
         [](Bytes& b) {
             // Exchanges the entries of chunks 0 and 1, at bytes 192 and 194. The header is valid
             // again after sealing, so only comparing each chunk with its own slot finds the swap;
             // this needs chunks whose CRCs differ.
             std::swap_ranges(b.begin() + 192, b.begin() + 194, b.begin() + 194);
             Reseal(b);
         },
         F::kChunkCrc},
        {"final entry of a chunk multiple not zero", 2 * kChunk, 0,
         [](Bytes& b) {
             // Two whole chunks use the entries at 192 and 194, and the final one at 196 covers no
             // data and must be zero. The reader has to check it even though no bytes are left to
             // read.
             PutLe16(b, image::kChunkTableOffset + 4, 0x1234);
             Reseal(b);
         },
         F::kChunkCrc},

        {"empty file", 100, 0, [](Bytes& b) { b.clear(); }, F::kShortFile},
        {"three bytes", 100, 0, [](Bytes& b) { b.resize(3); }, F::kShortFile},
        {"shorter than its header", 100, 300, [](Bytes& b) { b.resize(299); }, F::kShortFile},
    };
    for (const auto& c : cases) {
        Bytes image = ValidImage(c.dataLength, c.headerLength);
        // A case built with nullptr holds an empty function, and calling that would throw.
        if (c.damage) c.damage(image);
        // One reader serves all the cases, so a success after a failure must also set the failure
        // back to kNone.
        const bool opened = file.Open(Save(image));
        EXPECT_EQ(opened, c.expected == F::kNone) << c.name;
        EXPECT_EQ(file.LastFailure(), c.expected)
            << c.name << ": " << FailureName(file.LastFailure());
        EXPECT_EQ(file.IsOpen(), opened) << c.name;
        file.Close();
    }
}

TEST_F(ImageFileTest, RefusesWhatIsNotARegularFile) {
    const std::string fifo = dir.File("fifo");
    // On POSIX a plain open of a FIFO for reading waits until a writer appears, and a directory
    // can be opened for reading. Open must therefore neither block nor take a successful open call
    // as proof of a regular file; a blocking open would hang this test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {dir.File("absent.bin"), dir.Path(), fifo}) {
        EXPECT_FALSE(file.Open(path)) << path;
        EXPECT_EQ(file.LastFailure(), F::kCannotOpen) << path;
    }
}

TEST_F(ImageFileTest, OpenFileGivesItsHeaderAndBytes) {
    const Bytes image = ValidImage(1000, 300);
    ASSERT_TRUE(file.Open(Save(image)));
    EXPECT_EQ(file.HeaderLength(), 300u);
    EXPECT_EQ(file.DataLength(), 1000u);
    EXPECT_EQ(file.HardwareIdentity(), "HW-MV215");
    EXPECT_EQ(file.Version(), "V1.02.03");

    // The checks read the file itself from its first byte, the CRC field as stored.
    ASSERT_TRUE(file.Rewind());
    std::array<uint8_t, image::kCheckedHeaderSize> head{};
    ASSERT_EQ(file.Read(head), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), image.begin()));
    EXPECT_EQ(image::HeaderText(head, image::kVersionOffset, image::kVersionSize), "V1.02.03");
    // Open and the first Read have both moved through the file, so each pass over the header has
    // to start with Rewind.
    ASSERT_TRUE(file.Rewind());
    ASSERT_EQ(file.Read(head), head.size());  // again from the start

    // After Close the lengths are zero, the texts empty, Rewind fails and Read returns 0. A caller
    // therefore cannot tell a closed file from the end of the data by Read alone.
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.HeaderLength(), 0u);
    EXPECT_EQ(file.DataLength(), 0u);
    EXPECT_EQ(file.HardwareIdentity(), "");
    EXPECT_FALSE(file.Rewind());
    EXPECT_EQ(file.Read(head), 0u);
}

TEST_F(ImageFileTest, FailedOpenLeavesItClosedAndReusable) {
    // The largest header comes first so that leftovers would show: the next good image has a
    // header of only 194 bytes.
    ASSERT_TRUE(file.Open(Save(ValidImage(100, 10240), "big-header.bin")));
    Bytes bad = ValidImage(100);
    // Damages the last data byte, so the header itself passes its checks and the failure comes
    // late. Whatever Open had taken from the header by then must be cleared again.
    bad.back() ^= 0xFF;
    EXPECT_FALSE(file.Open(Save(bad, "bad.bin")));  // an open reader is closed first
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.HeaderLength(), 0u);
    EXPECT_EQ(file.Version(), "");
    std::array<uint8_t, 4> some{};
    EXPECT_EQ(file.Read(some), 0u);

    const ImageFileWriter other({"HW-OTHER", "V9", 0});
    ASSERT_TRUE(other.Write(dir.File("other.bin"), PatternData(20)));
    ASSERT_TRUE(file.Open(dir.File("other.bin")));
    EXPECT_EQ(file.HeaderLength(), 194u);
    EXPECT_EQ(file.HardwareIdentity(), "HW-OTHER");
    EXPECT_EQ(file.Version(), "V9");
}

TEST_F(ImageFileTest, TextFieldWithoutZeroByteEndsAtTheField) {
    Bytes image = ValidImage(10);
    // Fills all 50 bytes, leaving no zero to stop at. The version field follows directly, at 8 +
    // 50 = 58, so a read bounded only by a zero byte would run on into "V1.02.03".
    std::fill_n(image.begin() + image::kHardwareOffset, image::kHardwareSize, 'H');
    Reseal(image);
    ASSERT_TRUE(file.Open(Save(image)));
    EXPECT_EQ(file.HardwareIdentity(), std::string(image::kHardwareSize, 'H'));
    EXPECT_EQ(file.Version(), "V1.02.03");
}

class ImageDataReaderTest : public test::ImageFileFixture {
protected:
    ImageDataReader reader;
};

// Everything the reader hands out, in pieces of `piece` bytes; nothing when a read fails.
std::optional<Bytes> ReadAll(ImageDataReader& reader, size_t piece,
                             std::vector<size_t>* sizes = nullptr) {
    Bytes packet(piece);
    Bytes all;
    for (;;) {
        // Read has three outcomes: no value for a failure, 0 for the end of the data, otherwise
        // the number of bytes at the front of the packet. Only that many are copied, since a short
        // last piece leaves older bytes behind it.
        const auto n = reader.Read(packet);
        if (!n) return std::nullopt;
        if (*n == 0) return all;
        if (sizes) sizes->push_back(*n);
        all.insert(all.end(), packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(*n));
    }
}

TEST_F(ImageDataReaderTest, ReadsTheDataInPackets) {
    // This is 40000 bytes. Pieces of 16384 give 3 reads. Pieces of 3072 give 14, the last holding
    // 64 bytes; a reader that stopped at chunk ends would need 6 + 6 + 3 = 15, so the count alone
    // shows the difference.
    const size_t d = 2 * kChunk + 7232;
    const std::string path = Save(ValidImage(d, 300));
    for (const size_t piece : {kChunk, size_t{3 * 1024}}) {
        ASSERT_TRUE(reader.Open(path));
        EXPECT_EQ(reader.HeaderLength(), 300u);
        EXPECT_EQ(reader.DataLength(), d);
        std::vector<size_t> sizes;
        EXPECT_EQ(ReadAll(reader, piece, &sizes), PatternData(d)) << piece;
        // Pieces run across chunk ends: only the last one is short.
        EXPECT_EQ(sizes.size(), (d + piece - 1) / piece) << piece;
    }
}

// A file that changes between its check and its transfer is refused before the bytes of the
// chunk that no longer matches are handed out.
TEST_F(ImageDataReaderTest, RefusesAFileThatChangedAfterItsCheck) {
    const size_t d = 2 * kChunk + 7232;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        ImageFile::Failure failure;
        size_t goodBytes;  // handed out before the failure
    };
    // A chunk is checked before any of it is handed out, so good bytes come in whole chunks. A
    // fault in the second chunk leaves 16384. Both a cut and an appended byte are noticed before
    // the last, short chunk is released, which leaves 32768.
    const Case cases[] = {
        {"a byte of the second chunk", [](Bytes& b) { b[300 + kChunk + 5] ^= 1; },
         ImageFile::Failure::kChunkCrc, kChunk},
        {"the last chunk cut short", [](Bytes& b) { b.resize(b.size() - 10); },
         ImageFile::Failure::kShortData, 2 * kChunk},
        {"bytes appended", [](Bytes& b) { b.push_back(0); }, ImageFile::Failure::kLonger,
         2 * kChunk},
    };
    for (const auto& c : cases) {
        const Bytes original = ValidImage(d, 300);
        const std::string path = Save(original);
        ImageFile checked;
        ASSERT_TRUE(checked.Open(path));
        const uint16_t crc = checked.HeaderCrc();
        checked.Close();
        ASSERT_TRUE(reader.Open(path, crc)) << c.name;
        Bytes changed = original;
        c.change(changed);
        // Rewritten in place, as an editor or a copy would, while the reader has it open.
        {
            // Opening for input and output without truncation writes over the bytes of the
            // existing file, which the reader holds open. The inner block closes the stream, and
            // so flushes it, before the size is changed.
            std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
            out.write(reinterpret_cast<const char*>(changed.data()),
                      static_cast<std::streamsize>(changed.size()));
        }
        // Writing fewer bytes over a longer file leaves the old tail in place, so a shortened case
        // needs this cut to become short at all.
        if (changed.size() < original.size()) std::filesystem::resize_file(path, changed.size());
        Bytes packet(kChunk);
        size_t good = 0;
        // Both a failure and the end of the data stop the loop; has_value afterwards tells them
        // apart.
        std::optional<size_t> n;
        while ((n = reader.Read(packet)) && *n) good += *n;
        EXPECT_FALSE(n.has_value()) << c.name;
        EXPECT_EQ(reader.LastFailure(), c.failure) << c.name;
        EXPECT_EQ(good, c.goodBytes) << c.name;
        EXPECT_FALSE(reader.Read(packet).has_value()) << c.name << ": the failure stays";
    }
}

TEST_F(ImageDataReaderTest, RefusesAnotherValidImageInThePlaceOfTheCheckedOne) {
    const std::string path = Save(ValidImage(1000));
    ImageFile checked;
    ASSERT_TRUE(checked.Open(path));
    const uint16_t crc = checked.HeaderCrc();
    checked.Close();
    Bytes other = ValidImage(1000);
    // The replacement has the same lengths and data and a valid seal; only one version letter and
    // therefore the header CRC differ. Comparing that CRC with the checked one is what reveals the
    // exchange.
    other[image::kVersionOffset] = 'W';
    Reseal(other);
    Save(other);
    EXPECT_FALSE(reader.Open(path, crc));
    EXPECT_EQ(reader.LastFailure(), ImageFile::Failure::kChanged);
    EXPECT_TRUE(reader.Open(path));  // without the checked CRC any valid header serves
}

TEST_F(ImageDataReaderTest, EmptyDataReadsNothing) {
    ASSERT_TRUE(reader.Open(Save(ValidImage(0))));
    EXPECT_EQ(reader.DataLength(), 0u);
    Bytes packet(1024);
    // The end of the data is a present 0, not a missing value, so an empty image reads as complete
    // and not as failed.
    EXPECT_EQ(reader.Read(packet), std::optional<size_t>(0));
}

TEST_F(ImageDataReaderTest, RefusesFilesWithoutAUsableHeaderLength) {
    Bytes shortFile = ValidImage(10, 300);
    shortFile.resize(299);
    // The four bad contents or places differ in what is missing: two bytes cannot hold the
    // four-byte length field, 299 bytes end inside a 300-byte header, and a length of 4 is below
    // the minimum of 194. After each refusal Read must report failure, because a 0 would look like
    // an empty image.
    Bytes badLength = ValidImage(10);
    SetHeaderLength(badLength, 4);
    for (const std::string& path : {dir.File("absent.bin"), dir.Path(), Save({1, 2}, "two.bin"),
                                    Save(shortFile, "short.bin"), Save(badLength, "bad.bin")}) {
        EXPECT_FALSE(reader.Open(path)) << path;
        EXPECT_EQ(reader.DataLength(), 0u) << path;
        Bytes packet(16);
        EXPECT_FALSE(reader.Read(packet).has_value()) << path;
    }
}

}  // namespace
}  // namespace pst
