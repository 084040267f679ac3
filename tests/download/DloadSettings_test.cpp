/*
 * Checks how the window reads and writes the `[DOWNLOADER]` keys, and sets that against
 * DloadConfig, which reads the same file for the download. The window's side is more lenient: it
 * takes what number it can find, does not check the types in a file list and cuts values at a
 * shorter length. The fixture's helper writes the file and sets its path in one step, and the
 * reads and writes then work on that path. Writes go to the file itself, so a DloadConfig loaded
 * afterwards sees them.
 */
#include "download/DloadSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/DloadConfig.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Names = std::vector<std::string>;
using Types = std::vector<DloadTypeEntry>;

// After the first character, fields alternate between number and name, and a pair counts only when
// a separator closes its name. `1|App|2|Full|` becomes `|App|2|Full|`, whose first field is empty
// and reads as 0. An empty name is kept, unlike in the download's file list.
TEST(ParseDloadTypesTest, DropsTheFirstCharacterThenTakesClosedPairs) {
    struct Case {
        const char* value;
        Types expected;
    };
    const Case cases[] = {
        {"|1|Application|2|Full|", {{1, "Application"}, {2, "Full"}}},
        {"#1|Application|", {{1, "Application"}}},     // any first character is the separator
        {"1|App|2|Full|", {{0, "App"}, {2, "Full"}}},  // a leading digit is dropped too
        {"|1|App|2|", {{1, "App"}}},
        {"|1|App|2|Full", {{1, "App"}}},
        {"|1|App", {}},
        {"|x|Name|", {{0, "Name"}}},
        {"|3||", {{3, ""}}},
        {"|", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDloadTypes(c.value), c.expected) << c.value;
}

// Only the names are looked at. Type 9, the word `abc`, repeats and empty names all pass, where
// the parser in DloadConfig would reject the list or drop the entry. A name still needs its
// closing separator.
TEST(FileListNamesTest, TakesEverySecondFieldUnchecked) {
    struct Case {
        const char* value;
        Names expected;
    };
    const Case cases[] = {
        {"|1|boot.bin|4|amsshd.bin|5|amss.bin|", {"boot.bin", "amsshd.bin", "amss.bin"}},
        {"|1|x.bin|1|x.bin|", {"x.bin", "x.bin"}},
        {"|9|x.bin|abc|y.bin|", {"x.bin", "y.bin"}},
        {"|1||2|y.bin|", {"", "y.bin"}},
        {"head|1|a.bin|tail", {"a.bin"}},
        {"|1|a.bin|2|", {"a.bin"}},
        {"|1|a.bin", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(FileListNames(c.value), c.expected) << c.value;
}

class DloadSettingsTest : public ::testing::Test {
protected:
    // Rewrites the file and sets the path again, so each call starts from the given keys alone.
    void Section(const std::string& keys) {
        WriteFile(path, "[DOWNLOADER]\n" + keys);
        ASSERT_TRUE(settings.SetPath(path));
    }

    TempDir dir;
    std::string path = dir.File("ToolCfg.ini");
    DloadSettings settings;
};

TEST_F(DloadSettingsTest, SetPathTellsWhetherTheFileOpens) {
    EXPECT_FALSE(settings.SetPath(dir.File("absent.ini")));
    // Reading after a failed SetPath gives an empty list.
    EXPECT_TRUE(settings.ReadTypes().empty());
    Section("");
    EXPECT_EQ(settings.Path(), path);
}

TEST_F(DloadSettingsTest, MissingIntegerKeysLeaveTheFieldUnchanged) {
    // Both keys are present but hold no proper number. They still count as read: `1x` gives 1,
    // `abc` gives 0, and the result is true. DloadConfig fails the load on such a DLOAD_TYPE.
    Section("DLOAD_AUTO_BACKUP_RESTORE=1x\nDLOAD_TYPE=abc\n");
    int32_t type = 7, backup = 5, clean = 6, rebuild = 8;
    EXPECT_TRUE(settings.ReadType(type));
    EXPECT_TRUE(settings.ReadAutoBackup(backup));
    EXPECT_FALSE(settings.ReadAutoClean(clean));
    EXPECT_FALSE(settings.ReadRebuildEfs(rebuild));
    EXPECT_EQ(type, 0);
    EXPECT_EQ(backup, 1);
    EXPECT_EQ(clean, 6);
    EXPECT_EQ(rebuild, 8);

    std::string folder = "kept";
    // Strings differ from integers here: the result is false as well, but the caller's old text is
    // cleared.
    EXPECT_FALSE(settings.ReadFilesFolder(folder));
    EXPECT_EQ(folder, "");
}

// The default is the reverse of the download's: only HIDE hides, so a missing key or an unknown
// word such as HIDDEN shows the options.
TEST_F(DloadSettingsTest, HiddenOptionsAreShownUnlessHideInAnyCase) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"DLOAD_HIDDEN_OPTS=\n", true},
        {"DLOAD_HIDDEN_OPTS=SHOW\n", true},
        {"DLOAD_HIDDEN_OPTS=show\n", true},
        {"DLOAD_HIDDEN_OPTS=HIDDEN\n", true},
        {"DLOAD_HIDDEN_OPTS=HIDE\n", false},
        {"DLOAD_HIDDEN_OPTS=hide\n", false},
        {"DLOAD_HIDDEN_OPTS=HiDe\n", false},
    };
    for (const auto& [keys, shown] : cases) {
        Section(keys);
        EXPECT_EQ(settings.HiddenOptionsShown(), shown) << keys;
    }
}

TEST_F(DloadSettingsTest, HiddenOptionsDifferFromTheDownloadTask) {
    // A lower-case "show" and a missing key: shown in the window, hidden for the download.
    for (const char* keys : {"DLOAD_HIDDEN_OPTS=show\n", ""}) {
        Section(keys);
        DloadConfig config;
        ASSERT_TRUE(config.Load(path, false));
        EXPECT_TRUE(settings.HiddenOptionsShown()) << keys;
        EXPECT_FALSE(config.hiddenOptionsShown) << keys;
    }
}

TEST_F(DloadSettingsTest, ReadsTypesAndFileNames) {
    Section(
        "DLOAD_TYPES=|1|Application|2|Full|\nDLOAD_FILE_LIST1=|5|amss.bin|\n"
        "DLOAD_FILE_LIST2=\n");
    EXPECT_EQ(settings.ReadTypes(), (Types{{1, "Application"}, {2, "Full"}}));
    EXPECT_EQ(settings.ReadFileNames(1), Names{"amss.bin"});
    EXPECT_EQ(settings.ReadFileNames(2), Names{});  // present and empty: usable, no files
    // No value at all tells a missing key from a list that is merely empty.
    EXPECT_EQ(settings.ReadFileNames(3), std::nullopt);
}

TEST_F(DloadSettingsTest, LongValuesAreCutTo511Characters) {
    std::string list = "|";
    // A pair takes 43 characters after the first separator, so 11 pairs end at 474 and the twelfth
    // would end at 517. The cut at 511 leaves 35 of its 40 letters.
    for (int i = 0; list.size() < 600; ++i) list += "1|" + std::string(40, 'a' + i % 26) + "|";
    Section("DLOAD_FILES_FOLDER=" + std::string(600, 'f') + "\nDLOAD_FILE_LIST2=" + list + "\n");
    std::string folder;
    ASSERT_TRUE(settings.ReadFilesFolder(folder));
    EXPECT_EQ(folder, std::string(511, 'f'));
    // 511 characters hold 11 whole pairs; the twelfth name is cut before its separator.
    const auto names = settings.ReadFileNames(2);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->size(), 11u);

    // The download itself reads further: all 14 files.
    DloadConfig config;
    ASSERT_TRUE(config.Load(path, false));
    EXPECT_EQ(config.fileList.size(), 14u);
}

TEST_F(DloadSettingsTest, WritesTakeEffectAtTheNextLoad) {
    // Three keys start with values other than the ones written below, while the folder and auto
    // clean keys are missing, so both replacing and adding a key are covered.
    Section("DLOAD_TYPE=1\nDLOAD_AUTO_BACKUP_RESTORE=1\nDLOAD_REBUILD_EFS_KEY=0\n");
    ASSERT_TRUE(settings.WriteType(3));
    ASSERT_TRUE(settings.WriteFilesFolder("/srv/images"));
    ASSERT_TRUE(settings.WriteRebuildEfs(true));
    ASSERT_TRUE(settings.WriteAutoClean(true));
    ASSERT_TRUE(settings.WriteAutoBackup(false));

    DloadConfig config;
    ASSERT_TRUE(config.Load(path, false));
    EXPECT_EQ(config.dloadType, 3);
    EXPECT_EQ(config.filesFolder, "/srv/images");
    EXPECT_EQ(config.rebuildEfs, 1);
    EXPECT_EQ(config.autoCleanBackup, 1);
    EXPECT_EQ(config.autoBackupRestore, 0);
    // The raw text shows that flags are stored as the digits 1 and 0.
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("DLOAD_REBUILD_EFS_KEY=1"), std::string::npos) << text;
    EXPECT_NE(text.find("DLOAD_AUTO_BACKUP_RESTORE=0"), std::string::npos) << text;
}

}  // namespace
}  // namespace pst
