/*
 * Checks how ToolCfg.ini is read and written, and how the folder that holds it is chosen and
 * filled. The tests write ini text into a TempDir of their own, call the function under test and
 * compare the returned settings or the file left behind. Port settings go through ReadPortSettings
 * and WritePortSettings by path, while log settings carry their path in configPath, which has to
 * be set before a load or save. Several tests change PST_DEV_ROOT, HOME or XDG_DATA_HOME, which
 * belong to the whole process and so reach tests that run later.
 */
#include "logging/ToolConfig.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logging/AppFolder.h"
#include "logging/IniFile.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(ToolConfigTest, PortSettingsSelectTheDevice) {
    struct Case {
        const char* content;
        bool dataCard;
        std::optional<std::string> device;
        std::optional<uint32_t> baud;
    };
    ::setenv("PST_DEV_ROOT", "/dev", 1);
    // COM_NUMBER is a zero-based index used unchanged in the device name, so 8 gives /dev/ttyS8
    // and 9 is out of range. BAUDRATE is an index too: 0 gives 115200 and 4 gives 9600, while 5
    // has no rate. With PORT_TYPE=2 the path comes from COM_DEVICE, and a COM_NUMBER of -1 does no
    // harm.
    const Case cases[] = {
        {"[PORTSET]\nPORT_TYPE=1\nCOM_NUMBER=2\nBAUDRATE=0\n", false, "/dev/ttyS2", 115200},
        {"[PORTSET]\nPORT_TYPE=1\nCOM_NUMBER=8\nBAUDRATE=4\n", false, "/dev/ttyS8", 9600},
        {"[PORTSET]\nPORT_TYPE=1\n", false, "/dev/ttyS0", 115200},
        {"[PORTSET]\nPORT_TYPE=1\nCOM_NUMBER=9\nBAUDRATE=5\n", false, std::nullopt, std::nullopt},
        {"[PORTSET]\nPORT_TYPE=1\nCOM_NUMBER=-1\nBAUDRATE=-1\n", false, std::nullopt, std::nullopt},
        {"[PORTSET]\nPORT_TYPE=2\nCOM_NUMBER=-1\nCOM_DEVICE=/dev/ttyUSB3\n", false, "/dev/ttyUSB3",
         115200},
        {"[PORTSET]\nPORT_TYPE=0\nCOM_NUMBER=2\n", true, std::nullopt, std::nullopt},
        {"[OTHER]\nPORT_TYPE=1\n", true, std::nullopt, std::nullopt},
        {"", true, std::nullopt, std::nullopt},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteFile(dir.File("ToolCfg.ini"), c.content);
        PortSettings s = ReadPortSettings(dir.File("ToolCfg.ini"));
        EXPECT_EQ(s.IsDataCard(), c.dataCard) << c.content;
        // A data card has no serial line to compare, so the device and baud columns of those rows
        // are only fillers.
        if (c.dataCard) continue;
        EXPECT_EQ(s.SerialDevice(), c.device) << c.content;
        EXPECT_EQ(BaudRateFromIndex(s.baudIndex), c.baud) << c.content;
    }
    // A missing file reads like an empty one: the port falls back to the data card.
    EXPECT_TRUE(ReadPortSettings(dir.File("missing.ini")).IsDataCard());
}

TEST(ToolConfigTest, DevRootMovesComDevices) {
    ::setenv("PST_DEV_ROOT", "/tmp/fake-dev/", 1);
    // ComDevicePath takes a one-based number, unlike COM_NUMBER in the file: 3 becomes ttyS2. The
    // slash that ends the root is not doubled.
    EXPECT_EQ(ComDevicePath(3), "/tmp/fake-dev/ttyS2");
    ::unsetenv("PST_DEV_ROOT");
    EXPECT_EQ(ComDevicePath(1), "/dev/ttyS0");
}

TEST(ToolConfigTest, PortSettingsRoundTripWithoutStaleDevice) {
    TempDir dir;
    std::string path = dir.File("ToolCfg.ini");
    // The file starts with a device path from an earlier choice. Saving a port of type 1, whose
    // comDevice is empty, has to clear that path, or the next read would bring it back.
    WriteFile(path, "[PORTSET]\nCOM_DEVICE=/dev/ttyUSB9\n");
    PortSettings s;
    s.portType = 1;
    s.comIndex = 3;
    s.baudIndex = 2;
    ASSERT_TRUE(WritePortSettings(path, s));
    PortSettings back = ReadPortSettings(path);
    EXPECT_EQ(back.comIndex, 3);
    EXPECT_EQ(back.baudIndex, 2);
    EXPECT_EQ(back.comDevice, "");
}

TEST(ToolConfigTest, LogSettingsDefaultsAndKeys) {
    struct Case {
        const char* content;
        LogSettings expected;  // configPath and logFolder filled below
        const char* folder;    // empty: the program folder + "log"
    };
    // The number fields fall back to 0, 30, 52428800 (50 MiB) and 30 when their keys are absent.
    // The third field is filled by RACE_LOG_FILTER; the last case shows that TRACE_LOG_FILTER=3
    // leaves it at 0. A value that is not a number, such as abc, reads as 0 and not as the default
    // of 30.
    const Case cases[] = {
        {"[LOGGERS]\n", {"", "", 0, 30, 52428800, 30}, ""},
        {"[LOGGERS]\nLOG_DIR=\n", {"", "", 0, 30, 52428800, 30}, ""},
        {"[LOGGERS]\nLOG_DIR=/var/tmp/pst\nRACE_LOG_FILTER=3\nMAX_TRACE_LOG_NUM=5\n"
         "MAX_TRACE_LOG_FILE_LENGTH=1048576\nOPR_LOG_FILE_EXPIRE=10\n",
         {"", "", 3, 5, 1048576, 10},
         "/var/tmp/pst"},
        {"[LOGGERS]\nTRACE_LOG_FILTER=3\nMAX_TRACE_LOG_NUM=abc\n",
         {"", "", 0, 0, 52428800, 30},
         ""},
    };
    TempDir dir;
    const std::string path = dir.File("ToolCfg.ini");
    for (const auto& c : cases) {
        WriteFile(path, c.content);
        LogSettings s;
        s.configPath = path;
        ASSERT_TRUE(LoadLogSettings(s)) << c.content;
        LogSettings expected = c.expected;
        expected.configPath = path;
        // Without a LOG_DIR value the log folder is placed beside the configuration file, which
        // lies directly in the TempDir here.
        expected.logFolder = *c.folder ? c.folder : dir.Path() + "/log";
        EXPECT_EQ(s, expected) << c.content;
    }
}

TEST(ToolConfigTest, LogSettingsNeedAnExistingFile) {
    TempDir dir;
    LogSettings s;
    s.configPath = dir.File("absent.ini");
    // A value other than the default shows that a failed load leaves the caller's settings
    // untouched.
    s.traceFilter = 2;
    EXPECT_FALSE(LoadLogSettings(s));
    EXPECT_EQ(s.traceFilter, 2);
    EXPECT_FALSE(SaveLogSettings(s));
    // Saving does not create the file either; it only updates one that exists.
    EXPECT_FALSE(std::filesystem::exists(s.configPath));
}

TEST(ToolConfigTest, SavedLogSettingsReadBack) {
    TempDir dir;
    const std::string path = dir.File("ToolCfg.ini");
    // The file begins with a section that log settings know nothing about, to show that saving
    // them keeps the rest of the file.
    WriteFile(path, "[PORTSET]\nPORT_TYPE=1\n");
    LogSettings s{path, "/somewhere/logs", 2, 12, 3145728, 7};
    ASSERT_TRUE(SaveLogSettings(s));
    LogSettings back;
    // The comparison below covers the whole struct, configPath included, so both sides need the
    // same path.
    back.configPath = path;
    ASSERT_TRUE(LoadLogSettings(back));
    EXPECT_EQ(back, s);
    EXPECT_NE(ReadFile(path).find("[PORTSET]\nPORT_TYPE=1\n"), std::string::npos);
}

TEST(AppFolderTest, HomeFolderChoice) {
    TempDir dir;
    const std::string exe = dir.File("bin");
    std::filesystem::create_directories(exe);
    ::setenv("XDG_DATA_HOME", dir.File("xdg").c_str(), 1);
    // The exe folder holds no ToolCfg.ini yet, so the data folder is chosen. Once the file is
    // there the exe folder wins, and a folder named by the caller wins over both. The result ends
    // in a slash in all three cases.
    EXPECT_EQ(ResolveHomeFolder("", exe), dir.File("xdg") + "/mv215pst/");
    WriteFile(exe + "/ToolCfg.ini", "[VERSION]\n");
    EXPECT_EQ(ResolveHomeFolder("", exe), exe + "/");
    EXPECT_EQ(ResolveHomeFolder(dir.File("mine"), exe), dir.File("mine") + "/");
    ::unsetenv("XDG_DATA_HOME");
}

// Without HOME the account entry names the user's folder, never the current folder.
TEST(AppFolderTest, HomeFolderWithoutHomeComesFromTheAccount) {
    TempDir dir;
    const std::string exe = dir.File("bin");
    std::filesystem::create_directories(exe);
    const char* home = std::getenv("HOME");
    // The value is copied because the pointer from getenv may no longer be valid once the
    // environment changes; afterwards home only tells whether there was a value.
    const std::string saved = home ? home : "";
    ::unsetenv("HOME");
    ::unsetenv("XDG_DATA_HOME");
    const std::string chosen = ResolveHomeFolder("", exe);
    // HOME is put back before the first ASSERT, which would leave the test early and let later
    // tests run without it.
    if (home) ::setenv("HOME", saved.c_str(), 1);
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(chosen, std::string(account->pw_dir) + "/.local/share/mv215pst/");
    EXPECT_EQ(chosen.front(), '/');
}

TEST(AppFolderTest, FirstStartFillsTheHomeFolderAndUnlocksTheConfiguration) {
    TempDir dir;
    const std::string defaults = dir.File("share");
    std::filesystem::create_directories(defaults);
    WriteFile(defaults + "/ToolCfg.ini", "[VERSION]\nSoftVersion=1\n");
    WriteFile(defaults + "/ResoueID.dat", "[MAIN]\n");
    WriteFile(defaults + "/Resouce.dat", "[MAIN]\n");
    // Neither home nor its subfolder exists yet, so PrepareHomeFolder has to create both levels.
    // It reports success as an empty string and a failure as a message.
    const std::string home = dir.File("home/mv215pst");
    ASSERT_EQ(PrepareHomeFolder(home, defaults), "");
    EXPECT_EQ(ReadFile(home + "/ToolCfg.ini"), "[VERSION]\nSoftVersion=1\n");
    EXPECT_TRUE(std::filesystem::exists(home + "/Resouce.dat"));

    // A later start keeps the user's file and makes it writable again.
    WriteFile(home + "/ToolCfg.ini", "[VERSION]\nSoftVersion=mine\n");
    ::chmod((home + "/ToolCfg.ini").c_str(), 0444);
    ASSERT_EQ(PrepareHomeFolder(home, defaults), "");
    EXPECT_EQ(ReadSoftVersion(home + "/ToolCfg.ini"), "mine");
    struct stat st {};
    ASSERT_EQ(::stat((home + "/ToolCfg.ini").c_str(), &st), 0);
    // The mode bit is examined instead of trying a write, because a write by root would succeed
    // even on a read-only file.
    EXPECT_TRUE(st.st_mode & S_IWUSR);

    // No folder can be created below a regular file, whatever the user's rights, which makes this
    // failure repeatable. The message has to name the folder that could not be prepared.
    WriteFile(dir.File("plainfile"), "x");
    EXPECT_NE(
        PrepareHomeFolder(dir.File("plainfile/sub"), defaults).find(dir.File("plainfile/sub")),
        std::string::npos);
}

}  // namespace
}  // namespace pst
