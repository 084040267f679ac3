/*
 * Checks the modes given to new files and folders, the refusal to append to links and special
 * files, and the dump protection of a process. The fixture gives each test a folder and a umask of
 * 0, so a mode seen there comes from the code under test, and puts the old mask back afterwards.
 * The dump check runs in a forked child, because what it changes applies to the whole process.
 */
#include "logging/PrivateFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "logging/ReplacementFile.h"
#include "support/TempDir.h"

namespace pst {
namespace {

// Uses lstat, so a link is reported itself and not its target. A missing path gives 0, which
// matches none of the expected modes.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class PrivateFileTest : public ::testing::Test {
protected:
    // The umask belongs to the process and not to the test, so it has to be restored for the tests
    // that follow.
    void SetUp() override { m_oldMask = ::umask(0); }
    void TearDown() override { ::umask(m_oldMask); }

    test::TempDir dir;
    mode_t m_oldMask = 0;
};

// The modes are the same under any umask: a wide one lets nothing more through, a narrow one
// takes nothing from a shared file.
TEST_F(PrivateFileTest, NewFilesAndFoldersGetTheirModeWhateverTheUmask) {
    struct Case {
        mode_t umask;
        FileSharing sharing;
        mode_t file;
        mode_t folder;
    };
    // A plain creation with 0644 under umask 077 would end as 0600, so the shared case shows that
    // the mode does not depend on the mask.
    const Case cases[] = {
        {000, FileSharing::kPrivate, 0600, 0700},
        {022, FileSharing::kPrivate, 0600, 0700},
        {077, FileSharing::kShared, 0644, 0755},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        ::umask(c.umask);
        // Each case gets a folder name of its own, since a file that is already there would keep
        // its mode.
        const std::string base = dir.File(std::to_string(n++));
        ASSERT_TRUE(CreateFolders(base + "/a/b", c.sharing));
        // The base folder is made on the way to a/b, so this checks the folders in between as well
        // as the last one.
        EXPECT_EQ(ModeOf(base), c.folder);
        EXPECT_EQ(ModeOf(base + "/a/b"), c.folder);
        EXPECT_TRUE(OpenAppendFile(base + "/append.log", c.sharing));
        EXPECT_EQ(ModeOf(base + "/append.log"), c.file);
        EXPECT_TRUE(CreateNewFile(base + "/new.log", c.sharing));
        EXPECT_EQ(ModeOf(base + "/new.log"), c.file);
        ASSERT_TRUE(WriteFileAtomically(base + "/replaced", "x", c.sharing));
        EXPECT_EQ(ModeOf(base + "/replaced"), c.file);
    }
}

// 0640 is neither the private 0600 nor the shared 0644, so resetting the mode to either would
// show.
TEST_F(PrivateFileTest, AFileThatIsThereKeepsItsMode) {
    const std::string path = dir.File("kept");
    test::WriteFile(path, "a");
    ::chmod(path.c_str(), 0640);
    const StdioFile file = OpenAppendFile(path);
    ASSERT_TRUE(file);
    std::fputs("b", file.get());
    // The file stays open, so without the flush the "b" could still be in the buffer when the path
    // is read.
    std::fflush(file.get());
    EXPECT_EQ(test::ReadFile(path), "ab");
    EXPECT_EQ(ModeOf(path), 0640u);
    ASSERT_TRUE(WriteFileAtomically(path, "c"));
    EXPECT_EQ(ModeOf(path), 0640u);
}

// Nothing is appended through a link or into anything but a regular file; a replacement
// replaces the link itself.
TEST_F(PrivateFileTest, ALinkOrADeviceInThePlaceOfAFileGetsNothing) {
    const std::string victim = dir.File("victim");
    test::WriteFile(victim, "keep");
    const std::string link = dir.File("link");
    std::filesystem::create_symlink(victim, link);
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {link, fifo, std::string("/dev/null"), dir.Path()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(OpenAppendFile(path));
        EXPECT_FALSE(CreateNewFile(path));
    }
    ASSERT_TRUE(WriteFileAtomically(link, "new"));
    EXPECT_EQ(test::ReadFile(victim), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::ReadFile(link), "new");
}

TEST_F(PrivateFileTest, AFileInTheWayOfAFolderIsTold) {
    test::WriteFile(dir.File("file"), "");
    EXPECT_FALSE(CreateFolders(dir.File("file")));
    EXPECT_FALSE(CreateFolders(dir.File("file/below")));
}

// A process that holds a secret leaves no core dump, and other processes of the user cannot
// read its memory.
TEST_F(PrivateFileTest, AProcessHoldingASecretCannotBeDumped) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which skips the exit handlers and buffers it shares with the
    // test program. Its exit status is the only result the parent gets: 0 when the process is not
    // dumpable and the core limit is 0.
    if (child == 0) {
        KeepSecretsOutOfDumps();
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        ::_exit(::prctl(PR_GET_DUMPABLE) == 0 && core.rlim_cur == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace pst
