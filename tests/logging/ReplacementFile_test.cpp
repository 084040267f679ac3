/*
 * Checks that a file is replaced as a whole or not at all, and that a temporary file goes away
 * with its object. A ReplacementFile first holds the new content under a path of its own;
 * WriteFileAtomically() puts such content in place and, on refusal, gives the reason as text. The
 * tests look at content, mode and the names left in the folder, so a leftover beside the target is
 * noticed. TempFile is tested with TMPDIR pointing into the test's folder.
 */
#include "logging/ReplacementFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "logging/IniFile.h"
#include "logging/TempFile.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

namespace pst {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
constexpr FileSharing kPrivate = FileSharing::kPrivate;

// Keeps the file type bits, which S_ISREG needs, so callers that compare permissions mask with
// 07777. Like lstat it reports a link itself; a missing path gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Nothing but the named files is left in the folder: no half-written file beside them.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReplacementFileTest, NewFileAndReplacedFileKeepTheirRules) {
    TempDir dir;
    const std::string path = dir.File("ToolCfg.ini");
    std::string problem;
    ASSERT_TRUE(WriteFileAtomically(path, "first", kPrivate, &problem)) << problem;
    EXPECT_EQ(ModeOf(path) & 07777, 0600u);
    // 0640 differs from the 0600 of a new file, so a replacement that did not take over the mode
    // would be seen.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomically(path, "second"));
    EXPECT_EQ(ReadFile(path), "second");
    EXPECT_EQ(ModeOf(path) & 07777, 0640u);  // the file's own permissions stay
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"ToolCfg.ini"});
}

TEST(ReplacementFileTest, DroppedWithoutCommitLeavesTheFileAndNoTrace) {
    TempDir dir;
    const std::string path = dir.File("ServPara.dat");
    WriteFile(path, "kept");
    {
        // The block ends the object's life without a commit. Until then both files exist: the new
        // content under file.Path() and the old one under path.
        ReplacementFile file(path, "new");
        ASSERT_TRUE(file.IsReady());
        EXPECT_EQ(ReadFile(file.Path()), "new");
        EXPECT_EQ(ReadFile(path), "kept");
    }
    EXPECT_EQ(ReadFile(path), "kept");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"ServPara.dat"});
}

// A link at the target is replaced by the file; what it pointed at is never written.
TEST(ReplacementFileTest, LinkAtTheTargetIsReplacedNotFollowed) {
    TempDir dir;
    const std::string elsewhere = dir.File("elsewhere");
    WriteFile(elsewhere, "not yours");
    const std::string path = dir.File("out.hcp");
    fs::create_symlink(elsewhere, path);
    ASSERT_TRUE(WriteFileAtomically(path, "written"));
    EXPECT_TRUE(S_ISREG(ModeOf(path)));
    EXPECT_EQ(ReadFile(path), "written");
    EXPECT_EQ(ReadFile(elsewhere), "not yours");
}

// What cannot be replaced is left as it is and the reason is told, for IniFile's writes too.
TEST(ReplacementFileTest, TargetThatMayNotBeReplacedIsLeftAndTheReasonTold) {
    TempDir dir;
    const std::string fifo = dir.File("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.File("folder.ini");
    fs::create_directory(folder);
    // The pipe and the folder are refused with the same words, both directly and through IniFile,
    // whose message may hold more text and is therefore only searched.
    for (const std::string& path : {fifo, folder}) {
        std::string problem;
        EXPECT_FALSE(WriteFileAtomically(path, "x", kPrivate, &problem)) << path;
        EXPECT_EQ(problem, "not a regular file") << path;
        const IniFile ini(path);
        EXPECT_FALSE(ini.WriteString("S", "K", "v")) << path;
        EXPECT_NE(ini.WriteProblem().find("not a regular file"), std::string::npos)
            << ini.WriteProblem();
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(folder));
    std::string problem;
    // Here the parent folder is missing, so the reason is the system's own error text.
    EXPECT_FALSE(WriteFileAtomically(dir.File("no/such/folder"), "x", kPrivate, &problem));
    EXPECT_EQ(problem, "No such file or directory");
}

TEST(ReplacementFileTest, ReadOnlyFileStaysAsItIs) {
    TempDir dir;
    const std::string path = dir.File("ToolCfg.ini");
    WriteFile(path, "kept");
    ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
    // Permissions do not stop root: the write is tried as an unprivileged user.
    test::GiveToUnprivileged(dir.Path());
    test::GiveToUnprivileged(path);
    const auto refused = test::RunUnprivileged([&] {
        std::string problem;
        return !WriteFileAtomically(path, "new", kPrivate, &problem) &&
               problem == "Permission denied";
    });
    // No result means that the check did not run, which is a skip and not a failure.
    if (!refused) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_TRUE(*refused);
    EXPECT_EQ(ReadFile(path), "kept");
}

TEST(TempFileTest, FileIsMadePrivateAndRemovedWithWhatItHolds) {
    TempDir dir;
    // Set before the first TempFile is made, because the folder is taken from this variable. It
    // also lets the test see any leftover by listing its own folder.
    const test::ScopedEnv tmp("TMPDIR", dir.Path());
    std::string path;
    {
        const TempFile file("mv215pst-readback", ".hcp");
        ASSERT_TRUE(file.IsMade());
        path = file.Path();
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(dir.Path()));
        EXPECT_TRUE(path.ends_with(".hcp")) << path;
        EXPECT_EQ(ModeOf(path) & 07777, 0600u);
        // Two at once get two names.
        const TempFile other("mv215pst-readback", ".hcp");
        EXPECT_NE(other.Path(), path);
        // This puts a different file under the same name. The mode stays 0600, and the file is
        // still removed at the end of the block, so removal goes by path.
        ASSERT_TRUE(WriteFileAtomically(path, "read back"));
        EXPECT_EQ(ModeOf(path) & 07777, 0600u);
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(Names(dir.Path()).empty());
}

TEST(TempFileTest, FolderThatRefusesTheFileMakesNone) {
    // Not even root can create a folder or file under /proc, so this fails for any user.
    const test::ScopedEnv tmp("TMPDIR", "/proc/no-such-folder");
    const TempFile file("mv215pst");
    EXPECT_FALSE(file.IsMade());
    EXPECT_TRUE(file.Path().empty());
}

}  // namespace
}  // namespace pst
