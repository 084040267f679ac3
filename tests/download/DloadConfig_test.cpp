/*
 * Checks two ways into a download configuration: parsing one list of `|type|name|` pairs by
 * itself, and loading a whole `[DOWNLOADER]` section from a temporary ini file. The parser tests
 * take a new DloadConfig for each value, while most load tests reuse the fixture's single object,
 * so that what a later load resets, keeps or overwrites can be seen. Single values fall back to
 * their defaults when a key is missing, but the file list carries over from the load before. A
 * failed load or parse leaves an explanation in `problem`, which some tests compare word for word.
 */
#include "download/DloadConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempDir.h"

namespace pst {
namespace {

using test::TempDir;
using test::WriteFile;
using Entries = std::vector<DloadFileEntry>;

// Drops the types and keeps the order, so a test can check by name alone which pairs were kept and
// in what sequence.
std::vector<std::string> Names(const Entries& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.fileName);
    return names;
}

// A repeat is dropped only when type and name both match exactly, so `X.bin` and `x.bin` stay two
// files. Text before the first separator is skipped, and so is an unfinished number field at the
// end, such as `tail`. The type is read from its leading number: ` 3` gives 3, `+4` gives 4 and
// `7x` gives 7. A value without a complete pair can still be a success with no files.
TEST(ParseFileListTest, OrdersByTypeAndDropsEmptyAndRepeatedNames) {
    struct Case {
        const char* value;
        Entries expected;
    };
    // In `a2 b2 c2 d1` the 1 is swapped straight with the first entry, which gives `d1 b2 c2 a2`
    // and puts `a` behind its equals. A stable sort would give `d a b c` and fail this table.
    const Case cases[] = {
        {"|5|amss.bin|1|boot.bin|4|amsshd.bin|",
         {{"boot.bin", 1}, {"amsshd.bin", 4}, {"amss.bin", 5}}},
        // The exchange sort reorders equal types through a swap with a third entry.
        {"|2|a.bin|2|c.bin|1|b.bin|", {{"b.bin", 1}, {"c.bin", 2}, {"a.bin", 2}}},
        {"|2|a.bin|1|b.bin|2|c.bin|", {{"b.bin", 1}, {"a.bin", 2}, {"c.bin", 2}}},
        {"|2|a|2|b|2|c|1|d|", {{"d", 1}, {"b", 2}, {"c", 2}, {"a", 2}}},
        {"|8|last.bin|1|first.bin|", {{"first.bin", 1}, {"last.bin", 8}}},
        {"|1|x.bin|1|x.bin|", {{"x.bin", 1}}},
        {"|1|X.bin|1|x.bin|", {{"X.bin", 1}, {"x.bin", 1}}},
        {"|1||2|y.bin|", {{"y.bin", 2}}},
        {"head|3|c.bin|tail", {{"c.bin", 3}}},
        {"|1|a.bin|2", {{"a.bin", 1}}},  // a number without a closing separator is ignored
        {"| 3|c.bin|+4|d.bin|", {{"c.bin", 3}, {"d.bin", 4}}},
        {"|7x|g.bin|", {{"g.bin", 7}}},
        {"", {}},
        {"no separator", {}},
        {"|", {}},
    };
    for (const auto& c : cases) {
        DloadConfig config;
        EXPECT_TRUE(config.ParseFileList(c.value)) << c.value;
        EXPECT_EQ(config.fileList, c.expected) << c.value;
    }
}

// Pairs are added one by one and parsing stops at the first bad one, before the sort, so c.bin (3)
// stays ahead of a.bin (1). Types run from 1 to 8: 0, 9, -1 and a field without a number fail.
// Once a type has its closing separator, a name with a closing separator of its own must follow.
// That is why `|1|` and `|1|x.bin` fail, while a trailing `|2` is only ignored.
TEST(ParseFileListTest, BadPairFailsAndKeepsEarlierPairsUnsorted) {
    struct Case {
        const char* value;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"|9|x.bin|", {}},
        {"|0|x.bin|", {}},
        {"|-1|x.bin|", {}},
        {"|abc|x.bin|", {}},
        {"|1|", {}},
        {"|1|x.bin", {}},
        {"|3|c.bin|1|a.bin|9|x.bin|", {"c.bin", "a.bin"}},
        {"|2|b.bin|1|a.bin|5|", {"b.bin", "a.bin"}},
        // One file cannot be two images.
        {"|3|x.bin|1|a.bin|1|x.bin|", {"x.bin", "a.bin"}},
    };
    for (const auto& c : cases) {
        DloadConfig config;
        EXPECT_FALSE(config.ParseFileList(c.value)) << c.value;
        EXPECT_EQ(Names(config.fileList), c.kept) << c.value;
    }
}

TEST(ParseFileListTest, FileListedForTwoTypesIsNamed) {
    DloadConfig config;
    // The clash is found across the amsshd.bin pair in between, so a name is compared with the
    // earlier pairs and not just with the last one. The message gives the types in list order.
    EXPECT_FALSE(config.ParseFileList("|1|boot.bin|4|amsshd.bin|5|boot.bin|"));
    EXPECT_EQ(config.problem, "boot.bin is listed for image types 1 and 5; list each file once");
}

class DloadConfigLoadTest : public ::testing::Test {
protected:
    // Replaces the ini file with the given keys and loads it into the shared `config`. The section
    // in front means that the keys have to be found by section, not by their place at the top of
    // the file.
    bool Load(const std::string& section, bool force = false) {
        WriteFile(path, "[PORTSET]\nPORT_TYPE=0\n[DOWNLOADER]\n" + section);
        return config.Load(path, force);
    }

    // Must stay ahead of `path`, whose initializer calls `dir.File`: members are initialized in
    // the order of their declaration.
    TempDir dir;
    std::string path = dir.File("ToolCfg.ini");
    // One object for a whole test, so a second Load shows what survives from the first.
    DloadConfig config;
};

TEST_F(DloadConfigLoadTest, MissingFileFailsAndChangesNothing) {
    // These values are no defaults, so a load that reset the fields before opening the file would
    // be noticed.
    config.dloadType = 7;
    config.filesFolder = "kept";
    config.fileList = {{"kept.bin", 3}};
    EXPECT_FALSE(config.Load(dir.File("absent.ini"), false));
    EXPECT_FALSE(config.Load(dir.Path(), false));  // a folder is no configuration file
    EXPECT_EQ(config.dloadType, 7);
    EXPECT_EQ(config.filesFolder, "kept");
    EXPECT_EQ(config.fileList, (Entries{{"kept.bin", 3}}));
}

TEST_F(DloadConfigLoadTest, MissingKeysGiveDefaults) {
    // Values left by an earlier load must not survive a load without the keys.
    config.modelCode = 1;
    config.dloadType = 5;
    config.filesFolder = "old";
    config.backupWaitTime = config.restoreWaitTime = config.resetWaitTime = 99;
    config.modeWaitTime = config.retryCount = 99;
    config.hiddenOptionsShown = true;
    config.autoBackupRestore = config.autoCleanBackup = config.rebuildEfs = 1;
    config.baudRate = 9600;
    config.backupDataType = 9;
    config.packetSizeKb = 4;

    ASSERT_TRUE(Load(""));
    // The default is written in hexadecimal here, but the key itself takes decimal numbers only.
    EXPECT_EQ(config.modelCode, 0xAAAAAAAAu);
    EXPECT_EQ(config.dloadType, 2);
    EXPECT_EQ(config.filesFolder, "");
    EXPECT_EQ(config.backupWaitTime, 10);
    EXPECT_EQ(config.restoreWaitTime, 10);
    EXPECT_EQ(config.resetWaitTime, 20);
    EXPECT_EQ(config.modeWaitTime, 20);
    EXPECT_EQ(config.retryCount, 3);
    EXPECT_FALSE(config.hiddenOptionsShown);
    EXPECT_EQ(config.autoBackupRestore, 0);
    EXPECT_EQ(config.autoCleanBackup, 0);
    EXPECT_EQ(config.rebuildEfs, 0);
    EXPECT_EQ(config.baudRate, 460800);
    EXPECT_EQ(config.backupDataType, 2);
    EXPECT_EQ(config.packetSizeKb, 16);
    // Empty because this object never had a list. A missing list key does not clear one that is
    // already there.
    EXPECT_TRUE(config.fileList.empty());
}

// Each value differs from its key's default, so a key that was not read would show up as the
// default.
TEST_F(DloadConfigLoadTest, ReadsEveryKey) {
    ASSERT_TRUE(Load(
        "dload_files_folder=/srv/images\n"  // keys compare without regard to case
        "DLOAD_AUTO_BACKUP_RESTORE=1\nDLOAD_AUTO_CLEAN_BACKUP_DATA=1\nDLOAD_REBUILD_EFS_KEY=1\n"
        "DLOAD_HIDDEN_OPTS=SHOW\nDLOAD_BANDRATE=115200\nDLOAD_TYPE=3\n"
        "DLOAD_BACKUP_WAIT_TIME=11\nDLOAD_RESTORE_WAIT_TIME=12\nDLOAD_RESET_WAIT_TIME=13\n"
        "DLOAD_MODE_WAIT_TIME=14\nDLOAD_TRANS_RETRY_TIMES=5\nMODEL=4294967295\n"
        "BACKUP_DATA_TYPE=7\nDOWNLOAD_PACKET_SIZE=8\nDLOAD_FILE_LIST3=|2|b.bin|1|a.bin|\n"));
    EXPECT_EQ(config.filesFolder, "/srv/images");
    EXPECT_EQ(config.autoBackupRestore, 1);
    EXPECT_EQ(config.autoCleanBackup, 1);
    EXPECT_EQ(config.rebuildEfs, 1);
    EXPECT_TRUE(config.hiddenOptionsShown);
    EXPECT_EQ(config.baudRate, 115200);
    EXPECT_EQ(config.dloadType, 3);
    EXPECT_EQ(config.backupWaitTime, 11);
    EXPECT_EQ(config.restoreWaitTime, 12);
    EXPECT_EQ(config.resetWaitTime, 13);
    EXPECT_EQ(config.modeWaitTime, 14);
    EXPECT_EQ(config.retryCount, 5);
    // This needs the whole unsigned 32-bit range; a signed 32-bit number could not hold it.
    EXPECT_EQ(config.modelCode, 0xFFFFFFFFu);
    EXPECT_EQ(config.backupDataType, 7);
    EXPECT_EQ(config.packetSizeKb, 8);
    // Type 3 selects DLOAD_FILE_LIST3, and the pairs come back sorted by type.
    EXPECT_EQ(config.fileList, (Entries{{"a.bin", 1}, {"b.bin", 2}}));
}

TEST_F(DloadConfigLoadTest, IntegersAreDecimalNumbersAsWritten) {
    // Spaces around the number and a plus sign are accepted, so ` +3 ` is 3.
    ASSERT_TRUE(Load("DLOAD_TYPE= +3 \nDLOAD_TRANS_RETRY_TIMES=5\nDLOAD_BANDRATE=\n"));
    EXPECT_EQ(config.dloadType, 3);
    EXPECT_EQ(config.retryCount, 5);
    EXPECT_EQ(config.baudRate, 460800);  // an empty value is a missing one
}

// A value that is no number, or a wait too short for any terminal, fails the load naming the
// key and the value as written.
TEST_F(DloadConfigLoadTest, NonNumbersAndWaitsBelowTheirMinimumFailNamingKeyAndValue) {
    struct Case {
        const char* line;
        const char* problem;
    };
    // Numbers are read more strictly here than in a file list: `7x` is a good type there, but `5
    // tries` fails the load. The restore wait counts tenths of a second, so its minimum of 10 is
    // the same one second that the other waits have as 1.
    const Case cases[] = {
        {"DLOAD_TYPE=abc", "DLOAD_TYPE is \"abc\", which is not a number"},
        {"DLOAD_TRANS_RETRY_TIMES=5 tries",
         "DLOAD_TRANS_RETRY_TIMES is \"5 tries\", which is not a number"},
        {"MODEL=0xAAAAAAAA", "MODEL is \"0xAAAAAAAA\", which is not a number"},
        {"DLOAD_MODE_WAIT_TIME=abc", "DLOAD_MODE_WAIT_TIME is \"abc\", which is not a number"},
        {"DLOAD_MODE_WAIT_TIME=0", "DLOAD_MODE_WAIT_TIME is \"0\"; set it to 1 or more (seconds)"},
        {"DLOAD_RESET_WAIT_TIME=-4",
         "DLOAD_RESET_WAIT_TIME is \"-4\"; set it to 1 or more (seconds)"},
        {"DLOAD_BACKUP_WAIT_TIME=0",
         "DLOAD_BACKUP_WAIT_TIME is \"0\"; set it to 1 or more (seconds)"},
        {"DLOAD_RESTORE_WAIT_TIME=9",
         "DLOAD_RESTORE_WAIT_TIME is \"9\"; set it to 10 or more (tenths of a second)"},
        {"DLOAD_RESTORE_WAIT_TIME=abc",
         "DLOAD_RESTORE_WAIT_TIME is \"abc\", which is not a number"},
    };
    // One object goes through every line, so each failure has to replace the problem text of the
    // one before. The home path is set even when the load fails, so the file with the bad value
    // can still be named.
    for (const auto& c : cases) {
        EXPECT_FALSE(Load(std::string(c.line) + "\n")) << c.line;
        EXPECT_EQ(config.problem, c.problem) << c.line;
        EXPECT_EQ(config.homeConfigPath, path) << c.line;
    }
    // The smallest waits load.
    ASSERT_TRUE(
        Load("DLOAD_MODE_WAIT_TIME=1\nDLOAD_RESET_WAIT_TIME=1\nDLOAD_BACKUP_WAIT_TIME=1\n"
             "DLOAD_RESTORE_WAIT_TIME=10\n"));
}

// A run's private copy names the home's file it was made from.
TEST_F(DloadConfigLoadTest, HomeConfigNamesTheFileACopyWasMadeFrom) {
    ASSERT_TRUE(Load("DLOAD_HOME_CONFIG=/home/tech/.local/share/mv215pst/ToolCfg.ini\n"));
    EXPECT_EQ(config.homeConfigPath, "/home/tech/.local/share/mv215pst/ToolCfg.ini");
    // Without the key the path given to Load is used, and it must replace the one read a moment
    // ago.
    ASSERT_TRUE(Load(""));
    EXPECT_EQ(config.homeConfigPath, path);
}

// Both values are cut to one byte: 264 is 256 + 8 and gives 8, and -1 gives 255. The packet size
// is then limited to 16, so 17, 32 and the 255 from -1 all become 16, while the backup type keeps
// its byte as it is. The check for zero comes after the cut: 256 leaves 0 and fails just as `0`
// does.
TEST_F(DloadConfigLoadTest, ByteValuesKeepTheLowBitsAndAPacketSizeOfZeroFails) {
    struct Case {
        const char* value;
        bool loads;
        uint8_t packetSizeKb;
        uint8_t backupDataType;
    };
    const Case cases[] = {
        {"1", true, 1, 1},    {"16", true, 16, 16}, {"17", true, 16, 17}, {"20", true, 16, 20},
        {"32", true, 16, 32}, {"264", true, 8, 8},  {"258", true, 2, 2},  {"-1", true, 16, 255},
        {"256", false, 0, 0}, {"0", false, 0, 0},   {"x", false, 0, 0},
    };
    for (const auto& c : cases) {
        const bool loaded = Load(std::string("DOWNLOAD_PACKET_SIZE=") + c.value +
                                 "\nBACKUP_DATA_TYPE=" + c.value + "\n");
        EXPECT_EQ(loaded, c.loads) << c.value;
        if (!c.loads) continue;
        EXPECT_EQ(config.packetSizeKb, c.packetSizeKb) << c.value;
        EXPECT_EQ(config.backupDataType, c.backupDataType) << c.value;
    }
}

// The value is compared with regard to case, although key names are not. Anything but SHOW hides
// the options, and so does a missing key.
TEST_F(DloadConfigLoadTest, HiddenOptionsAreShownOnlyForExactShow) {
    const std::pair<const char*, bool> cases[] = {
        {"DLOAD_HIDDEN_OPTS=SHOW\n", true},  {"DLOAD_HIDDEN_OPTS=show\n", false},
        {"DLOAD_HIDDEN_OPTS=Show\n", false}, {"DLOAD_HIDDEN_OPTS=HIDE\n", false},
        {"DLOAD_HIDDEN_OPTS=\n", false},     {"", false},
    };
    for (const auto& [section, shown] : cases) {
        ASSERT_TRUE(Load(section));
        EXPECT_EQ(config.hiddenOptionsShown, shown) << section;
    }
}

// Force takes list 2 whatever type is configured, so types 1 and 3 both end at boot.bin. Without a
// DLOAD_TYPE line the default type 2 picks the same list.
TEST_F(DloadConfigLoadTest, FileListFollowsTypeOrForce) {
    const std::string lists = "DLOAD_FILE_LIST1=|5|app.bin|\nDLOAD_FILE_LIST2=|1|boot.bin|\n";
    struct Case {
        std::string typeLine;
        bool force;
        const char* expected;
    };
    const Case cases[] = {
        {"DLOAD_TYPE=1\n", false, "app.bin"},
        {"DLOAD_TYPE=1\n", true, "boot.bin"},
        {"", false, "boot.bin"},
        {"DLOAD_TYPE=3\n", true, "boot.bin"},
    };
    for (const auto& c : cases) {
        // A new object for each row: a load that finds no list keeps the old one, and the files of
        // the row before could then hide a wrong choice.
        DloadConfig fresh;
        WriteFile(path, "[DOWNLOADER]\n" + c.typeLine + lists);
        ASSERT_TRUE(fresh.Load(path, c.force)) << c.typeLine;
        EXPECT_EQ(Names(fresh.fileList), std::vector<std::string>{c.expected}) << c.typeLine;
    }
}

TEST_F(DloadConfigLoadTest, EmptyOrMissingFileListKeepsThePreviousOne) {
    ASSERT_TRUE(Load("DLOAD_FILE_LIST2=|1|boot.bin|4|amsshd.bin|\n"));
    const Entries previous = config.fileList;
    ASSERT_EQ(previous.size(), 2u);
    // An empty value counts as a missing key here, not as a list without files.
    ASSERT_TRUE(Load("DLOAD_FILE_LIST2=\n"));
    EXPECT_EQ(config.fileList, previous);
    ASSERT_TRUE(Load(""));
    EXPECT_EQ(config.fileList, previous);
    // A value without pairs replaces the list with an empty one.
    ASSERT_TRUE(Load("DLOAD_FILE_LIST2=none\n"));
    EXPECT_TRUE(config.fileList.empty());
}

TEST_F(DloadConfigLoadTest, BadFileListFailsTheLoad) {
    EXPECT_FALSE(Load("DLOAD_FILE_LIST2=|1|boot.bin|9|x.bin|\n"));
    EXPECT_FALSE(Load("DLOAD_FILE_LIST2=|1|boot.bin|4|amsshd.bin\n"));
}

TEST_F(DloadConfigLoadTest, LongValuesAreCutToTheirBuffers) {
    ASSERT_TRUE(Load("DLOAD_FILES_FOLDER=" + std::string(600, 'f') + "\n"));
    EXPECT_EQ(config.filesFolder, std::string(260, 'f'));

    // A 600-character list is read whole.
    std::string list = "|";
    // Each pass adds 43 characters to the first separator: 13 pairs make 560 and 14 make 603, so
    // the loop ends with 14 files and the last name consists of `n`.
    for (int i = 0; list.size() < 600; ++i) list += "1|" + std::string(40, 'a' + i % 26) + "|";
    ASSERT_TRUE(Load("DLOAD_FILE_LIST2=" + list + "\n"));
    EXPECT_EQ(config.fileList.size(), 14u);
    EXPECT_EQ(config.fileList.back().fileName, std::string(40, 'n'));

    // Past 1023 characters the list is cut, here inside a file name: a type without its
    // closing separator.
    const std::string longList =
        "|1|" + std::string(1015, 'a') + "|2|" + std::string(20, 'b') + "|";
    // The first 1021 characters end with the closed type 2, so only `bb` is left of the second
    // name. A closed type without a closed name is a bad pair.
    EXPECT_FALSE(Load("DLOAD_FILE_LIST2=" + longList + "\n"));
    // Cut inside a number field, the last pair is just not there.
    const std::string cutInNumber = "|1|" + std::string(1018, 'a') + "|2|b|";
    // Here 1021 characters come before the second pair, and the cut keeps just `|2` of it.
    ASSERT_TRUE(Load("DLOAD_FILE_LIST2=" + cutInNumber + "\n"));
    EXPECT_EQ(config.fileList, (Entries{{std::string(1018, 'a'), 1}}));
}

// One slash is put between folder and name. The type goes into the key as a plain decimal number,
// without padding and not limited to one digit.
TEST(ImageFilePathTest, JoinsFolderAndName) {
    EXPECT_EQ(ImageFilePath("/srv/images", "amss.bin"), "/srv/images/amss.bin");
    EXPECT_EQ(FileListKey(2), "DLOAD_FILE_LIST2");
    EXPECT_EQ(FileListKey(12), "DLOAD_FILE_LIST12");
}

}  // namespace
}  // namespace pst
