/*
 * Checks the logic behind the download window without opening one: what it lists, which controls
 * it enables, what it stores and which texts it shows. The model tests write a configuration and
 * some image files into a test home, open the model for a terminal state and then query it.
 * Whether the selected type has its files decides on the normal download, and whether all types
 * have theirs decides on the forced one. Choices made through the model go back into the file, but
 * a type selected because the terminal is waiting does not. The last tests cover the texts and
 * percentages made from notices.
 */
#include "download/DloadToolModel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "download/DloadNoticeTexts.h"
#include "download/DloadTask.h"
#include "logging/TextTable.h"
#include "support/ToolHome.h"

namespace pst {
namespace {

using Keys = std::map<std::string, std::string>;
using Names = std::vector<std::string>;

// Terminal states as Open and Enabling take them. The enabling table also uses 0 and 2, written as
// plain numbers.
constexpr int kNormal = 1;
constexpr int kForcedWait = 3;
constexpr int kNoAnswer = 4;

// Serves both state and error notices: the value is the state or the error code, and the text is
// the image name that may go into the message.
DloadNotice Notice(uint32_t value, const std::string& detail = {}) {
    DloadNotice notice;
    notice.value = value;
    notice.SetText(detail);
    return notice;
}

// The total travels as the notice's value and the amount done as its second value.
DloadNotice Progress(uint32_t total, uint32_t done) {
    DloadNotice notice;
    notice.value = total;
    notice.SetSecondValue(done);
    return notice;
}

// Looking texts up by number keeps the tests independent of their wording.
std::string TextOf(int64_t number) { return TextTable::Instance().Text(number); }

// The text with every "%s" replaced by `by`.
std::string Filled(std::string text, const std::string& by) {
    // The search goes on behind the inserted text. If it started again at `at`, a `by` such as
    // `%s%d%n` would be found and replaced without end.
    for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + by.size()))
        text.replace(at, 2, by);
    return text;
}

// Compares whole lines; a line that merely contains the text is no match.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class DloadToolModelTest : public ::testing::Test {
protected:
    void SetUp() override { home.Start(); }
    void Images(const Names& names) const {
        // One letter of content is enough for an image to count as present.
        for (const std::string& name : names) test::WriteFile(images + "/" + name, "x");
    }
    void Configure(Keys keys, bool withFolder = true) const {
        // `emplace` leaves an existing key alone, so a folder passed in by a test wins over this
        // one.
        if (withFolder) keys.emplace("DLOAD_FILES_FOLDER", images);
        home.WriteConfig(test::IniText({{"DOWNLOADER", keys}}));
    }
    // Reads from the file and not from the model, so it shows what was really stored. No value
    // means that the key is missing.
    std::optional<std::string> Stored(const char* key) const {
        return home.Stored("DOWNLOADER", key);
    }

    // Must stay first, as `images` and `config` are initialized from it in the order of
    // declaration.
    test::ToolHome home;
    const std::string images = home.Folder("images");
    const std::string config = home.Config();
};

TEST_F(DloadToolModelTest, OpenReadsTypesFolderAndFiles) {
    Images({"a.bin", "b.bin"});
    Configure({{"DLOAD_TYPES", "|1|Application|2|Full|3|Other|"},
               {"DLOAD_TYPE", "2"},
               {"DLOAD_FILE_LIST1", "|4|a.bin|"},
               {"DLOAD_FILE_LIST2", "|5|b.bin|4|a.bin|"},
               {"DLOAD_FILE_LIST3", ""}});
    DloadToolModel model;
    ASSERT_TRUE(model.Open(config, kNormal));
    EXPECT_EQ(model.Types(),
              (std::vector<DloadTypeEntry>{{1, "Application"}, {2, "Full"}, {3, "Other"}}));
    // This is a position in Types, not a type number: type 2 is the second entry.
    EXPECT_EQ(model.SelectedTypeIndex(), 1);
    EXPECT_EQ(model.FilesFolder(), images);
    // The window's order: as listed, numbers not checked.
    EXPECT_EQ(model.FileNames(), (Names{"b.bin", "a.bin"}));
    EXPECT_TRUE(model.SelectedTypeUsable());
    // An empty list is usable with no files.
    EXPECT_TRUE(model.AllTypesUsable());
}

// Type 3 is selected, and type 1 needs only b.bin, which every row provides. Differences between
// the rows therefore come from the third list or from the missing folder. Without a folder no type
// is usable and no files are listed, even though the list itself is good.
TEST_F(DloadToolModelTest, TypeChecks) {
    const Names both{"a.bin", "b.bin"};
    const struct {
        const char* name;
        Names present;
        // No value leaves the key out, which makes the type unusable. An empty string writes an
        // empty list, which is usable.
        std::optional<std::string> list3;
        bool withFolder;
        bool selectedUsable;
        bool allUsable;
        Names files;
        std::string logged;  // a line the check writes, empty for none
    } cases[] = {
        {"all there", both, "|1|a.bin|2|b.bin|", true, true, true, both, ""},
        // Every file stays listed, so the window can mark the missing one.
        {"one file missing",
         {"b.bin"},
         "|1|a.bin|2|b.bin|",
         true,
         false,
         false,
         both,
         images + "/a.bin" + TextOf(20017)},
        {"list key missing", both, std::nullopt, true, false, false, {}, TextOf(20000)},
        {"empty list", both, "", true, true, true, {}, ""},
        {"no folder", both, "|1|a.bin|", false, false, false, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the folder, so an image from the row before cannot make a missing file look
        // present.
        std::filesystem::remove_all(images);
        std::filesystem::create_directories(images);
        Images(c.present);
        Keys keys{{"DLOAD_TYPES", "|1|One|3|Three|"},
                  {"DLOAD_TYPE", "3"},
                  {"DLOAD_FILE_LIST1", "|1|b.bin|"}};
        if (c.list3) keys["DLOAD_FILE_LIST3"] = *c.list3;
        Configure(keys, c.withFolder);

        DloadToolModel model;
        ASSERT_TRUE(model.Open(config, kNormal));
        EXPECT_EQ(model.SelectedTypeUsable(), c.selectedUsable);
        EXPECT_EQ(model.AllTypesUsable(), c.allUsable);
        EXPECT_EQ(model.FileNames(), c.files);
        // Built from the row's own lists: full paths, in the order in which the files are listed.
        Names missing;
        const auto rows = model.Rows();
        for (size_t i = 0; i < c.files.size(); ++i) {
            const bool present =
                std::find(c.present.begin(), c.present.end(), c.files[i]) != c.present.end();
            if (!present) missing.push_back(images + "/" + c.files[i]);
            EXPECT_EQ(rows[i], (DloadFileRow{c.files[i], present})) << i;
        }
        EXPECT_EQ(model.MissingFiles(), missing);
        if (!c.logged.empty()) {
            EXPECT_TRUE(Contains(home.OperationLog(), c.logged)) << c.logged;
        }
    }
}

// One type without its files makes a forced download impossible, not a normal one.
TEST_F(DloadToolModelTest, AnotherTypeMissingFilesOnlyStopsTheForcedDownload) {
    Images({"a.bin"});
    Configure({{"DLOAD_TYPES", "|1|One|2|Full|"},
               {"DLOAD_TYPE", "1"},
               {"DLOAD_FILE_LIST1", "|1|a.bin|"},
               {"DLOAD_FILE_LIST2", "|1|a.bin|2|gone.bin|"}});
    DloadToolModel model;
    model.Open(config, kNormal);
    EXPECT_TRUE(model.SelectedTypeUsable());
    // Type 2 also lists gone.bin, which is not in the folder, and one such type is enough to rule
    // out the forced download.
    EXPECT_FALSE(model.AllTypesUsable());
    // The last check was the selected type's: its files stay listed.
    EXPECT_EQ(model.FileNames(), (Names{"a.bin"}));
}

TEST_F(DloadToolModelTest, MissingConfigurationOffersNothing) {
    const std::string missing = home.File("none.ini");
    DloadToolModel model;
    EXPECT_FALSE(model.Open(missing, kNormal));
    EXPECT_TRUE(model.Types().empty());
    // With no types there is nothing to select, which is reported as -1.
    EXPECT_EQ(model.SelectedTypeIndex(), -1);
    EXPECT_FALSE(model.Enabling(kNormal).download);
    EXPECT_FALSE(model.Enabling(kForcedWait).forceDload);
    // The log line is the path with the text appended directly.
    EXPECT_TRUE(Contains(home.OperationLog(), missing + TextOf(20017)));
}

// The stored type 2 has its file, but with no types listed there is nothing to check. That must
// not pass as `all types are usable`, or the forced download would be offered.
TEST_F(DloadToolModelTest, MissingTypeListOffersNoForcedDownload) {
    Images({"a.bin"});
    Configure({{"DLOAD_TYPE", "2"}, {"DLOAD_FILE_LIST2", "|1|a.bin|"}});
    DloadToolModel model;
    model.Open(config, kForcedWait);
    EXPECT_TRUE(model.Types().empty());
    EXPECT_FALSE(model.Enabling(kForcedWait).forceDload);
}

// Neither type has a file list here, so the switch to type 2 depends on the terminal's state and
// not on the files.
TEST_F(DloadToolModelTest, WaitingTerminalSelectsTheFullType) {
    Configure({{"DLOAD_TYPES", "|1|One|2|Full|"}, {"DLOAD_TYPE", "1"}});
    DloadToolModel model;
    model.Open(config, kForcedWait);
    EXPECT_EQ(model.SelectedType(), 2);
    EXPECT_EQ(model.SelectedTypeIndex(), 1);
    // Shown, not stored.
    EXPECT_EQ(Stored("DLOAD_TYPE"), "1");
}

// The normal download needs state 1 and the files of the selected type. The forced one needs state
// 3 or 2 and the files of every type. States 4 and 0 offer neither download, but leave the type
// box and the folder button on. A running download turns off the type box, the folder button and
// both download buttons, even with all files in place.
TEST_F(DloadToolModelTest, EnablingTable) {
    const std::optional<bool> on = true;
    const std::optional<bool> off = false;
    // No value asks for the control to be left as it is, which differs from switching it off.
    const std::optional<bool> kept;
    const struct {
        const char* name;
        int state;
        int usable;  // 0 none, 1 selected only, 2 all
        bool downloading;
        std::optional<bool> typeBox;
        std::optional<bool> folderButton;
        bool download;
        bool force;
    } cases[] = {
        {"normal, all", kNormal, 2, false, on, on, true, false},
        {"normal, selected", kNormal, 1, false, on, on, true, false},
        {"normal, none", kNormal, 0, false, on, on, false, false},
        {"waiting, all", kForcedWait, 2, false, off, kept, false, true},
        {"waiting, selected", kForcedWait, 1, false, off, kept, false, false},
        {"no answer, all", kNoAnswer, 2, false, on, on, false, false},
        // Only the forced download takes a terminal out of its boot loader.
        {"download mode, all", 2, 2, false, off, kept, false, true},
        {"download mode, selected", 2, 1, false, off, kept, false, false},
        {"unknown", 0, 2, false, on, on, false, false},
        {"downloading, normal", kNormal, 2, true, off, off, false, false},
        {"downloading, waiting", kForcedWait, 2, true, off, off, false, false},
    };
    // The selected type is the full one, so a waiting terminal keeps it.
    Configure({{"DLOAD_TYPES", "|2|Full|3|Other|"},
               {"DLOAD_TYPE", "2"},
               {"DLOAD_FILE_LIST2", "|1|a.bin|"},
               {"DLOAD_FILE_LIST3", "|1|b.bin|"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(images);
        std::filesystem::create_directories(images);
        // With a.bin alone, type 2 is complete and type 3 is not, which gives the `selected only`
        // rows.
        Images(c.usable == 0 ? Names{} : c.usable == 1 ? Names{"a.bin"} : Names{"a.bin", "b.bin"});
        DloadToolModel model;
        model.Open(config, c.state);
        // The rows with a running download have all their files, so only this flag can be what
        // turns their buttons off.
        model.SetDownloading(c.downloading);
        const DloadEnabling enabling = model.Enabling(c.state);
        EXPECT_EQ(enabling.typeBox, c.typeBox);
        EXPECT_EQ(enabling.folderButton, c.folderButton);
        EXPECT_EQ(enabling.download, c.download);
        EXPECT_EQ(enabling.forceDload, c.force);
        // Cancel is offered exactly while a download runs.
        EXPECT_EQ(enabling.cancel, c.downloading);
    }
}

TEST_F(DloadToolModelTest, TwelveFilesShowTheFirstNine) {
    Names names;
    std::string list = "|";
    for (int i = 1; i <= 12; ++i) {
        names.push_back("f" + std::to_string(i) + ".bin");
        // The image numbers wrap to stay within 1 to 8: file 7 gets 8, file 8 gets 1 and file 12
        // gets 5. Numbers therefore repeat, and only the names tell the files apart.
        list += std::to_string(1 + i % 8) + "|f" + std::to_string(i) + ".bin|";
    }
    Images(names);
    Configure({{"DLOAD_TYPES", "|2|Full|"}, {"DLOAD_TYPE", "2"}, {"DLOAD_FILE_LIST2", list}});
    DloadToolModel model;
    model.Open(config, kNormal);
    EXPECT_EQ(model.FileNames(), names);
    const auto rows = model.Rows();
    // Only the rows are cut to nine; FileNames still returns all twelve.
    ASSERT_EQ(rows.size(), 9u);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].name, names[i]);
}

TEST_F(DloadToolModelTest, FewFilesLeaveRowsBlank) {
    Images({"a.bin"});
    Configure(
        {{"DLOAD_TYPES", "|2|Full|"}, {"DLOAD_TYPE", "2"}, {"DLOAD_FILE_LIST2", "|1|a.bin|"}});
    DloadToolModel model;
    model.Open(config, kNormal);
    const auto rows = model.Rows();
    EXPECT_EQ(rows[0], (DloadFileRow{"a.bin", true}));
    // Rows past the end of the list carry an empty name.
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_TRUE(rows[i].name.empty()) << i;
}

TEST_F(DloadToolModelTest, HiddenOptions) {
    const struct {
        std::optional<std::string> value;
        bool shown;
    } cases[] = {
        {std::nullopt, true}, {"HIDE", false}, {"hide", false},
        {"Hide", false},      {"SHOW", true},  {"HIDDEN", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("no key"));
        // All three keys hold 1, so an option that reads as false was not taken from the file.
        // Auto backup does not belong to the hidden options and is read either way.
        Keys keys{{"DLOAD_AUTO_BACKUP_RESTORE", "1"},
                  {"DLOAD_AUTO_CLEAN_BACKUP_DATA", "1"},
                  {"DLOAD_REBUILD_EFS_KEY", "1"}};
        if (c.value) keys["DLOAD_HIDDEN_OPTS"] = *c.value;
        Configure(keys);
        DloadToolModel model;
        model.Open(config, kNormal);
        EXPECT_EQ(model.HiddenOptionsShown(), c.shown);
        EXPECT_TRUE(model.Options().autoBackup);
        // Hidden options are not read at all.
        EXPECT_EQ(model.Options().autoClean, c.shown);
        EXPECT_EQ(model.Options().rebuildEfs, c.shown);
    }
}

TEST_F(DloadToolModelTest, ClickedBoxWritesOnlyItsOwnKey) {
    const struct {
        DloadOption clicked;
        const char* key;
    } cases[] = {
        {DloadOption::kAutoBackup, "DLOAD_AUTO_BACKUP_RESTORE"},
        {DloadOption::kAutoClean, "DLOAD_AUTO_CLEAN_BACKUP_DATA"},
        {DloadOption::kRebuildEfs, "DLOAD_REBUILD_EFS_KEY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Starts each round from a file without any option key, so a key written by mistake shows
        // up as present.
        Configure({});
        DloadToolModel model;
        model.Open(config, kNormal);
        // Every box shows ticked; only the clicked one is written.
        model.ClickOption(c.clicked, {true, true, true});
        for (const auto& other : cases)
            EXPECT_EQ(Stored(other.key),
                      other.key == c.key ? std::optional<std::string>("1") : std::nullopt);
        // Unticking stores 0 and does not remove the key.
        model.ClickOption(c.clicked, {false, false, false});
        EXPECT_EQ(Stored(c.key), "0");
    }
}

TEST_F(DloadToolModelTest, ChoosingTypeAndFolderStoresThem) {
    Images({"a.bin"});
    Configure({{"DLOAD_TYPES", "|1|One|2|Full|"},
               {"DLOAD_TYPE", "1"},
               {"DLOAD_FILE_LIST1", "|1|a.bin|"},
               {"DLOAD_FILE_LIST2", "|1|a.bin|2|b.bin|"}});
    DloadToolModel model;
    model.Open(config, kNormal);
    // The argument is a position, so 1 means type 2. The result says whether that type is usable:
    // b.bin is missing, so it is false, yet the type is still selected and stored.
    EXPECT_FALSE(model.ChooseType(1));
    EXPECT_EQ(model.SelectedType(), 2);
    EXPECT_EQ(Stored("DLOAD_TYPE"), "2");

    const std::string other = home.Folder("other");
    for (const char* name : {"a.bin", "b.bin"}) test::WriteFile(other + "/" + name, "x");
    // The files are checked again in the new folder, where b.bin exists too, so the selected type
    // becomes usable without being chosen again.
    EXPECT_TRUE(model.ChooseFolder(other));
    EXPECT_TRUE(model.AllTypesUsable());
    EXPECT_EQ(model.FileNames(), (Names{"a.bin", "b.bin"}));
    EXPECT_EQ(Stored("DLOAD_FILES_FOLDER"), other);
}

// States 0, 7 and 8 have no text of their own and must give an empty string.
TEST_F(DloadToolModelTest, StateTexts) {
    const struct {
        uint32_t state;
        const char* detail;
        int text;  // 0 for none; the image name fills its %s
    } cases[] = {
        {1, "", 20005},
        {2, "", 20006},
        {3, "amss.bin", 20007},
        {4, "amss.bin", 20010},
        {5, "", 20009},
        {6, "", 20011},
        {7, "", 0},
        {8, "", 0},
        {9, "", 20014},
        {0, "", 0},
    };
    // Makes sure that this text has a place for the image name. Without one, the row for state 3
    // would pass even if the name was never filled in.
    ASSERT_NE(TextOf(20007).find("%s"), std::string::npos);
    for (const auto& c : cases) {
        const std::string expected = c.text ? Filled(TextOf(c.text), c.detail) : std::string();
        // Two missing texts would compare as equal, so a row that names a text must not find it
        // empty.
        EXPECT_TRUE(!c.text || !expected.empty()) << c.state;
        EXPECT_EQ(DloadStateText(Notice(c.state, c.detail)), expected) << c.state;
    }
}

TEST_F(DloadToolModelTest, ErrorMessages) {
    // The detail fills the code's text where it has a place for it.
    EXPECT_EQ(DloadErrorMessage(Notice(1206, "amss.bin")), Filled(TextOf(1206), "amss.bin"));
    // This text has no place for a detail, so the image name is dropped and not appended.
    EXPECT_EQ(DloadErrorMessage(Notice(1207, "amss.bin")), TextOf(1207));
    EXPECT_EQ(DloadErrorMessage(Notice(1209)), TextOf(1209));
    EXPECT_FALSE(TextOf(1209).empty());
    // A detail is never read as a format.
    EXPECT_EQ(DloadErrorMessage(Notice(1206, "%s%d%n")), Filled(TextOf(1206), "%s%d%n"));
    // A code without a text gives an empty message, not a made-up one.
    EXPECT_TRUE(DloadErrorMessage(Notice(4242)).empty());
}

// Percentages are rounded down: 999 of 1000 is 99.9 and gives 99. In the fourth row 3999999999
// times 100 does not fit into 32 bits, so the product needs a wider type to come out as 99. A
// total of 0 gives no value, as there is nothing to divide by.
TEST(DloadProgressTest, ProgressPercent) {
    const struct {
        uint32_t total;
        uint32_t done;
        int expected;  // -1 for none
    } cases[] = {
        {57000u, 0u, 0}, {1000u, 999u, 99}, {100u, 100u, 100}, {4000000000u, 3999999999u, 99},
        {0u, 5u, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DloadProgressPercent(Progress(c.total, c.done)).value_or(-1), c.expected)
            << c.total << " " << c.done;
}

}  // namespace
}  // namespace pst
