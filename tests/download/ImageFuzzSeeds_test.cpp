#include <gtest/gtest.h>

#include <filesystem>

#include "download/ImageFile.h"

namespace pst {
namespace {

// The image fuzz target starts from these seeds; a seed the reader refuses would leave the paths
// behind its checks unexplored.
TEST(ImageFuzzSeedsTest, EverySeedIsAValidImage) {
    const std::filesystem::path seeds = PST_SOURCE_DIR "/tests/fuzz/corpus/imagefile";
    ImageFile image;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        EXPECT_TRUE(image.Open(entry.path().string())) << entry.path();
        image.Close();
        ++count;
    }
    EXPECT_GT(count, 0) << "no seeds in " << seeds;
}

}  // namespace
}  // namespace pst
