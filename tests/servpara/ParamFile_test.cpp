/*
 * Checks how parameter files are written, read and named. Writer tests stage values, call Commit
 * and compare the whole file; reader tests put raw text on disk and look at what is accepted or
 * refused. The remaining tests cover pipe lists, the fixed data path and the rules for completing
 * a file name. The fixture gives its tests a folder of their own, so counting directory entries
 * reveals leftover files.
 */
#include "servpara/ParamFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "logging/AppFolder.h"
#include "servpara/HcpFileName.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Counts entries by walking from the folder's first entry to the end iterator. The result includes
// subfolders as well as files.
size_t FilesIn(const std::string& folder) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                             std::filesystem::directory_iterator()));
}

TEST(ListValueTest, BuildsAndSplitsPipeLists) {
    EXPECT_EQ(ListValue(std::vector<std::string>{}), "|");
    EXPECT_EQ(ListValue(std::vector<std::string>{"110", "112"}), "|110|112|");

    struct Case {
        const char* value;
        std::vector<std::string> items;
    };
    // An item is what stands between two pipes, so text before the first or after the last pipe is
    // dropped: "lead|1|2" yields just "1". Two adjacent pipes enclose one empty item, while a
    // single pipe encloses none.
    const Case cases[] = {
        {"|110|112|", {"110", "112"}},
        {"|1|2|3||5|6|", {"1", "2", "3", "", "5", "6"}},
        {"|", {}},
        {"", {}},
        {"no pipes", {}},
        {"lead|1|2", {"1"}},
        {"||", {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(ListItems(c.value), c.items) << c.value;
}

class ParamFileTest : public ::testing::Test {
protected:
    TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in declaration
    // order.
    std::string path = dir.File("params.hcp");
};

// A is replaced in place, while B and C are appended to the existing section S. The comment line
// and the other section must come through unchanged.
TEST_F(ParamFileTest, WriterKeepsOtherLinesAndLeavesNoTemporaryFile) {
    WriteFile(path, "; kept\n[OTHER]\nKEY=1\n[S]\nA=old\n");
    ParamWriter writer(path);
    writer.Text("S", "A", "new");
    writer.Int("S", "B", -5);
    // The largest 32-bit value shows that unsigned numbers are not written through a signed type,
    // which would give -1.
    writer.UInt("S", "C", 4294967295u);
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(ReadFile(path), "; kept\n[OTHER]\nKEY=1\n[S]\nA=new\nB=-5\nC=4294967295\n");
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST_F(ParamFileTest, WriterWithoutCommitChangesNothing) {
    WriteFile(path, "[S]\nA=old\n");
    {
        ParamWriter writer(path);
        writer.Text("S", "A", "new");
    }
    EXPECT_EQ(ReadFile(path), "[S]\nA=old\n");
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

// Commit reports failure for an empty path, a missing folder, a path that is itself a folder, and
// an existing file one byte over the size limit.
TEST_F(ParamFileTest, WriterRefusesWhatItCannotReplace) {
    EXPECT_FALSE(ParamWriter("").Commit());
    EXPECT_FALSE(ParamWriter(dir.File("missing/params.hcp")).Commit());
    EXPECT_FALSE(ParamWriter(dir.Path()).Commit());
    WriteFile(path, std::string(kMaxParamFileSize + 1, 'x'));
    ParamWriter big(path);
    big.Text("S", "A", "1");
    EXPECT_FALSE(big.Commit());
    // The refused file must keep its full length, so failure may not truncate it.
    EXPECT_EQ(ReadFile(path).size(), kMaxParamFileSize + 1);
}

TEST_F(ParamFileTest, TextsReadBackAsWritten) {
    // Outer spaces and quotes are easily lost in a key=value line, and "a=b" shows that the value
    // starts after the first equals sign and keeps the second.
    const std::string texts[] = {" leading", "trailing ", "\"quoted\"", "'single'", "a=b", "", "x"};
    ParamWriter writer(path);
    for (size_t i = 0; i < std::size(texts); ++i)
        writer.Text("S", "K" + std::to_string(i), texts[i]);
    ASSERT_TRUE(writer.Commit());
    ParamReader reader(path);
    for (size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(reader.Text("S", "K" + std::to_string(i)), texts[i]);
}

// Number returns a value when the text is a plain decimal no greater than max. Outer spaces are
// tolerated, signs and trailing letters are not. The last row has value 1 but eleven digits, and
// is refused for its length.
TEST_F(ParamFileTest, NumbersAreCheckedBeforeUse) {
    struct Case {
        const char* value;
        uint32_t max;
        std::optional<uint32_t> number;
        bool refused;
    };
    const Case cases[] = {
        {"", 1, {}, false},  // empty means keep: nothing loaded, nothing refused
        {"1", 1, 1, false},
        {" 1 ", 1, 1, false},
        {"2", 1, {}, true},
        {"-1", 1, {}, true},
        {"1x", 1, {}, true},
        {"abc", 255, {}, true},
        {"+3", 255, {}, true},
        {"4294967295", 0xFFFFFFFF, 0xFFFFFFFF, false},
        {"4294967296", 0xFFFFFFFF, {}, true},
        {"00000000001", 0xFFFFFFFF, {}, true},
    };
    for (const auto& c : cases) {
        WriteFile(path, std::string("[S]\nK=") + c.value + "\n");
        ParamReader reader(path);
        EXPECT_EQ(reader.Number("S", "K", c.max), c.number) << c.value;
        // An absent key gives no number and must not count as refused, which the next check
        // confirms: the total still comes from K alone.
        EXPECT_EQ(reader.Number("S", "MISSING", c.max), std::nullopt);
        EXPECT_EQ(reader.TakeResult().refused.size(), c.refused ? 1u : 0u) << c.value;
    }
}

TEST_F(ParamFileTest, ReaderOpensOnlyReadableFiles) {
    EXPECT_FALSE(ParamReader(dir.File("missing.hcp")).IsOpen());
    EXPECT_FALSE(ParamReader(dir.Path()).IsOpen());
    EXPECT_FALSE(ParamReader("").IsOpen());
    // One byte over the limit keeps the reader closed, whereas the empty file below opens
    // normally.
    WriteFile(path, std::string(kMaxParamFileSize + 1, '\n'));
    EXPECT_FALSE(ParamReader(path).IsOpen());
    WriteFile(path, "");
    EXPECT_TRUE(ParamReader(path).IsOpen());
}

TEST(ServParaPathTest, LivesInTheHomeFolder) {
    // The program folder is shared by the whole process, so the old value is put back for later
    // tests. The EXPECT in between does not return on failure, so the restore still runs.
    std::string saved = ProgramFolder();
    SetProgramFolder("/srv/pst/");
    EXPECT_EQ(ServParaPath(), "/srv/pst/ServPara.dat");
    SetProgramFolder(saved);
}

TEST(HcpFileNameTest, ExtensionRules) {
    struct Case {
        const char* path;
        bool hasExtension;
        bool isHcp;
        const char* completed;
    };
    // The extension is looked for in the last path component, and a dot at its start does not
    // count: "/home/u.d/params" and ".params" both get ".hcp" added. A trailing dot does count as
    // an extension, so "params." stays as it is. The match with hcp ignores case.
    const Case cases[] = {
        {"params", false, false, "params.hcp"},
        {"/home/u/params", false, false, "/home/u/params.hcp"},
        {"/home/u.d/params", false, false, "/home/u.d/params.hcp"},
        {"/home/u/.params", false, false, "/home/u/.params.hcp"},
        {"params.hcp", true, true, "params.hcp"},
        {"params.HcP", true, true, "params.HcP"},
        {"params.txt", true, false, "params.txt"},
        {"params.hcpx", true, false, "params.hcpx"},
        {"params.", true, false, "params."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasFileExtension(c.path), c.hasExtension) << c.path;
        EXPECT_EQ(IsHcpPath(c.path), c.isHcp) << c.path;
        EXPECT_EQ(CompleteHcpPath(c.path), c.completed) << c.path;
    }
}

// The question is asked when adding the extension leads to an existing file that the user did not
// name. A path already ending in .hcp gives false even though the file exists.
TEST(HcpFileNameTest, AsksOnlyWhenTheCompletedNameExists) {
    TempDir dir;
    WriteFile(dir.File("params.hcp"), "");
    EXPECT_TRUE(AsksBeforeOverwrite(dir.File("params")));
    EXPECT_FALSE(AsksBeforeOverwrite(dir.File("other")));
    EXPECT_FALSE(AsksBeforeOverwrite(dir.File("params.hcp")));
}

}  // namespace
}  // namespace pst
