/*
 * Tests the notes that record a waiting backup, one small file per ESN in a folder beside the
 * configuration file. Keep writes a note, Find and All read them back, and Forget removes one.
 * Since the state lives on disk, the tests also place links, damaged notes and foreign files there
 * and check how they are treated.
 */
#include "download/NvBackupNote.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/TempDir.h"

namespace pst {
namespace {

using test::TempDir;

class NvBackupNoteTest : public ::testing::Test {
protected:
    TempDir home;
    // Uses home, so home must stay declared before it: members are initialized in that order.
    NvBackupNote notes = NvBackupNote::ForConfig(home.File("ToolCfg.ini"));
    const NvBackupRecord record{0x80A1B2C3, "2026-12-25 13:00:00", "MV215_APP_V1.50", 2};
};

TEST_F(NvBackupNoteTest, KeptNoteIsFoundUntilItIsForgotten) {
    EXPECT_EQ(notes.Folder(), home.File("NvBackups"));
    EXPECT_FALSE(notes.Find(record.esn));
    ASSERT_TRUE(notes.Keep(record)) << notes.Problem();
    EXPECT_EQ(notes.Find(record.esn), record);
    EXPECT_FALSE(notes.Find(record.esn + 1));
    // Another object over the same home sees the same notes: they live in files.
    const NvBackupNote other = NvBackupNote::ForConfig(home.File("ToolCfg.ini"));
    EXPECT_EQ(other.All(), std::vector<NvBackupRecord>{record});
    ASSERT_TRUE(notes.Forget(record.esn));
    EXPECT_FALSE(notes.Find(record.esn));
    EXPECT_TRUE(notes.Forget(record.esn)) << "forgetting what is not there is no failure";
}

TEST_F(NvBackupNoteTest, NotesArePrivateAndAValueCannotStartANewLine) {
    NvBackupRecord odd = record;
    // The value is cut at its line break. Written whole, its second part would stand in the note
    // as an ESN line of its own.
    odd.softwareVersion = "V1\nESN=00000001";
    ASSERT_TRUE(notes.Keep(odd));
    EXPECT_EQ(notes.Find(record.esn)->softwareVersion, "V1");
    struct stat folder {
    }, file{};
    ASSERT_EQ(::stat(notes.Folder().c_str(), &folder), 0);
    // The file name is the ESN as eight uppercase hexadecimal digits.
    ASSERT_EQ(::stat((notes.Folder() + "/80A1B2C3.ini").c_str(), &file), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
}

TEST_F(NvBackupNoteTest, LinkInTheNotesPlaceIsReplacedNeverFollowed) {
    std::filesystem::create_directory(notes.Folder(), home.Path());
    const std::string victim = home.File("victim");
    test::WriteFile(victim, "kept");
    std::filesystem::create_symlink(victim, notes.Folder() + "/80A1B2C3.ini");
    EXPECT_FALSE(notes.Find(record.esn)) << "a link is no note";
    ASSERT_TRUE(notes.Keep(record));
    // Writing through the link would have changed the victim; the note must take the link's place
    // instead.
    EXPECT_EQ(test::ReadFile(victim), "kept");
    EXPECT_EQ(notes.Find(record.esn), record);
}

TEST_F(NvBackupNoteTest, FolderThatIsALinkOrAFileIsRefused) {
    std::filesystem::create_directory(home.File("elsewhere"));
    std::filesystem::create_directory_symlink(home.File("elsewhere"), notes.Folder());
    EXPECT_FALSE(notes.Keep(record));
    EXPECT_NE(notes.Problem().find(notes.Folder()), std::string::npos) << notes.Problem();
    // A folder reached through a link must receive nothing, not even a partly written note.
    EXPECT_TRUE(std::filesystem::is_empty(home.File("elsewhere")));
}

TEST_F(NvBackupNoteTest, DamagedNoteStillSaysABackupWaits) {
    std::filesystem::create_directory(notes.Folder());
    test::WriteFile(notes.Folder() + "/0000002A.ini", "garbage");
    test::WriteFile(notes.Folder() + "/not-an-esn.ini", "ESN=00000001\n");
    const auto found = notes.Find(42);
    // 0000002A is 42, so the ESN comes from the file name when the content is unreadable. The
    // other file holds a proper ESN line but its name is no ESN, so All leaves it out.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->esn, 42u);
    EXPECT_EQ(notes.All().size(), 1u);
}

}  // namespace
}  // namespace pst
