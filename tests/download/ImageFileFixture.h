#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "download/ImageFileWriter.h"
#include "download/ImageLayout.h"
#include "support/TempDir.h"

namespace pst::test {

using Bytes = std::vector<uint8_t>;

// Data that differs from chunk to chunk, so a chunk CRC in the wrong table slot is caught.
inline Bytes PatternData(size_t length) {
    Bytes data(length);
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>((i * 31 + i / 16384) % 251);
    return data;
}

// Builds image files in a temporary folder, and the damaged variants the tests need.
class ImageFileFixture : public ::testing::Test {
protected:
    static Bytes ValidImage(size_t dataLength, uint32_t headerLength = 0) {
        const ImageFileWriter writer({"HW-MV215", "V1.02.03", headerLength});
        Bytes image = writer.Build(PatternData(dataLength));
        EXPECT_FALSE(image.empty()) << writer.Problem(dataLength);
        return image;
    }
    // Recomputes the header CRC after a deliberate change, so only that change is wrong.
    static void Reseal(Bytes& image) {
        ImageFileWriter::SealHeader(
            std::span(image).first(GetLe32(image, image::kHeaderLengthOffset)));
    }
    std::string Save(const Bytes& bytes, const std::string& name = "image.bin") const {
        std::string path = dir.File(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    TempDir dir;
};

}  // namespace pst::test
