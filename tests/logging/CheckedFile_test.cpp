#include "logging/CheckedFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/TempDir.h"

namespace pst {
namespace {

using test::TempDir;
using test::WriteFile;

// The content as a plain stream reads it, for files whose size fstat does not tell.
std::string StreamContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The read is sized by the file, and read on past what fstat says: a file is read whole up to
// the limit and refused one byte past it, whether fstat knows its size or not.
TEST(CheckedFileTest, ReadsTheWholeFileUpToTheLimit) {
    TempDir dir;
    const std::string small = dir.File("small.ini");
    WriteFile(small, "[A]\nkey=1\n");
    const std::string empty = dir.File("empty.ini");
    WriteFile(empty, "");
    // fstat gives /proc files the size 0.
    const std::string proc = "/proc/self/cmdline";
    const size_t procSize = StreamContent(proc).size();
    ASSERT_GT(procSize, 2u);
    struct Case {
        std::string path;
        size_t limit;
        bool read;
    };
    const Case cases[] = {
        {small, kMaxCheckedFileSize, true},
        {small, 10, true},
        {small, 9, false},
        {empty, kMaxCheckedFileSize, true},
        {empty, 0, true},
        {proc, kMaxCheckedFileSize, true},
        {proc, procSize, true},
        {proc, procSize - 1, false},
        {proc, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " limit " + std::to_string(c.limit));
        const CheckedFile file = ReadCheckedFile(c.path, c.limit);
        if (c.read) {
            EXPECT_EQ(file.status, CheckedFile::Status::kRead);
            EXPECT_EQ(file.content, StreamContent(c.path));
        } else {
            EXPECT_EQ(file.status, CheckedFile::Status::kTooLarge);
            EXPECT_EQ(file.limit, c.limit);
            EXPECT_TRUE(file.content.empty());
        }
    }
}

}  // namespace
}  // namespace pst
