/*
 * Checks the INI reader and writer against real files in a temporary folder. Most tests put a
 * known content in place with WithContent, make one call and compare the value or the bytes of the
 * file afterwards. The reading half pins how sections, keys and numbers are interpreted and what a
 * miss does to the caller's variable. The writing half pins that other lines survive, and that a
 * file which cannot be read is left as it was, with the reason in WriteProblem.
 */
#include "logging/IniFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "logging/CheckedFile.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

namespace pst {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class IniFileTest : public ::testing::Test {
protected:
    // Overwrites the one file of the fixture, so a loop can call it for case after case.
    IniFile WithContent(const std::string& content) {
        WriteFile(path, content);
        return IniFile(path);
    }
    TempDir dir;
    // Built from dir, so it must stay declared after it.
    std::string path = dir.File("ToolCfg.ini");
};

TEST_F(IniFileTest, ReadStringFollowsProfileRules) {
    struct Case {
        const char* content;
        const char* section;
        const char* key;
        bool found;
        std::string value;
    };
    const std::string longValue(600, 'x');
    // Names match without regard to case, the first of two equal keys wins, and trailing blanks
    // and enclosing quotes are dropped. The text "This value is not found" counts as a missing key
    // even when it is stored. The last literal is split because "\xff" followed directly by "b"
    // would be read as one longer hex escape.
    const Case cases[] = {
        {"[A]\nkey=value\n", "A", "key", true, "value"},
        {"[a]\r\nKEY = spaced value \r\n", "A", "key", true, "spaced value"},
        {"[A]\nkey=\n", "A", "key", true, ""},
        {"[A]\nkey=\"quoted\"\n", "A", "key", true, "quoted"},
        {"[A]\nkey=first\nkey=second\n", "A", "key", true, "first"},
        {"[A]\nkey=1\n[B]\nkey=2\n", "B", "key", true, "2"},
        {"[A]\n; key=comment\n", "A", "key", false, ""},
        {"[A]\nother=1\n", "A", "key", false, ""},
        {"[B]\nkey=1\n", "A", "key", false, ""},
        {"key=before any section\n", "A", "key", false, ""},
        {"[A]\nkey=This value is not found\n", "A", "key", false, ""},
        {"[A]\nkey=no newline at end", "A", "key", true, "no newline at end"},
        {"[A]\nkey=a\x01\x7f\xff"
         "b\n",
         "A", "key", true,
         "a\x01\x7f\xff"
         "b"},
    };
    for (const auto& c : cases) {
        IniFile ini = WithContent(c.content);
        // A miss must empty the string: the cases that are not found expect "", not "preset". The
        // numeric reads differ and keep the caller's value.
        std::string value = "preset";
        EXPECT_EQ(ini.ReadString(c.section, c.key, value), c.found) << c.content;
        EXPECT_EQ(value, c.value) << c.content;
    }
}

TEST_F(IniFileTest, LongValueIsCutTo511Characters) {
    IniFile ini = WithContent("[A]\nkey=" + std::string(600, 'v') + "\n");
    std::string value;
    ASSERT_TRUE(ini.ReadString("A", "key", value));
    EXPECT_EQ(value, std::string(511, 'v'));
}

TEST_F(IniFileTest, ReadIntTakesTheLeadingDecimalInteger) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Parsing stops at the first character that does not fit, so "0x10" gives 0 and "12abc" gives
    // 12. 4294967295 has the bits of -1 as a 32-bit number. 99999999999 would give 1215752191 if
    // it merely wrapped, so its -1 shows that large values are capped first.
    const Case cases[] = {
        {"42", 42}, {"-7", -7},  {"+5", 5}, {"12abc", 12},      {"abc", 0},         {"", 0},
        {" 3", 3},  {"0x10", 0}, {"-", 0},  {"4294967295", -1}, {"99999999999", -1}};
    for (const auto& c : cases) {
        IniFile ini = WithContent(std::string("[A]\nn=") + c.text + "\n");
        int32_t value = 1234;
        // The key exists in these cases, so the read succeeds even for a text without digits and
        // replaces 1234 with 0.
        EXPECT_TRUE(ini.ReadInt("A", "n", value)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST_F(IniFileTest, MissingKeyLeavesThePresetValue) {
    IniFile ini = WithContent("[A]\nother=1\n");
    int32_t value = 77;
    uint8_t byte = 9;
    EXPECT_FALSE(ini.ReadInt("A", "n", value));
    EXPECT_FALSE(ini.ReadByte("A", "n", byte));
    EXPECT_EQ(value, 77);
    EXPECT_EQ(byte, 9);
    EXPECT_EQ(ini.ReadProfileInt("A", "n", 30), 30);
}

TEST_F(IniFileTest, ReadByteKeepsTheLowEightBits) {
    // 513 is 2 * 256 + 1, so the low byte is 1.
    IniFile ini = WithContent("[A]\nb=513\n");
    uint8_t value = 0;
    ASSERT_TRUE(ini.ReadByte("A", "b", value));
    EXPECT_EQ(value, 1);
}

TEST_F(IniFileTest, MissingFileReadsAsMissingKeys) {
    IniFile ini;
    EXPECT_FALSE(ini.SetPath(dir.File("absent.ini")));
    std::string value = "x";
    EXPECT_FALSE(ini.ReadString("A", "key", value));
    EXPECT_EQ(ini.ReadProfileInt("A", "key", 5), 5);
}

TEST_F(IniFileTest, EveryReadGoesToTheFile) {
    IniFile ini = WithContent("[A]\nkey=old\n");
    std::string value;
    ASSERT_TRUE(ini.ReadString("A", "key", value));
    // The same IniFile object is used again after the file changed under it; a cached content
    // would still give "old".
    WriteFile(path, "[A]\nkey=new\n");
    ASSERT_TRUE(ini.ReadString("A", "key", value));
    EXPECT_EQ(value, "new");
}

TEST_F(IniFileTest, WriteKeepsEveryOtherLine) {
    struct Case {
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    };
    // A replaced key keeps the spelling it has in the file. A new key goes after the last filled
    // line of its section, before the blank line that separates the next one, and a new section
    // goes to the end. The line ending of a changed line is kept.
    const Case cases[] = {
        {"; head\n[A]\nkey=old\nother=1\n", "A", "KEY", "new", "; head\n[A]\nkey=new\nother=1\n"},
        {"[A]\nx=1\n\n[B]\ny=2\n", "A", "key", "v", "[A]\nx=1\nkey=v\n\n[B]\ny=2\n"},
        {"[A]\nx=1\n", "B", "key", "v", "[A]\nx=1\n[B]\nkey=v\n"},
        {"[A]\r\nx=1\r\n", "A", "x", "2", "[A]\r\nx=2\r\n"},
        {"", "A", "key", "v", "[A]\nkey=v\n"},
    };
    for (const auto& c : cases) {
        IniFile ini = WithContent(c.before);
        EXPECT_TRUE(ini.WriteString(c.section, c.key, c.value)) << c.before;
        EXPECT_EQ(ReadFile(path), c.after) << c.before;
    }
}

TEST_F(IniFileTest, WriteCreatesAMissingFileAndFormatsNumbers) {
    IniFile ini(path);
    ASSERT_TRUE(ini.WriteInt("A", "i", -5));
    // The largest unsigned value must not come out as -1, which it would if it were formatted as a
    // signed number.
    ASSERT_TRUE(ini.WriteUInt("A", "u", 4294967295u));
    EXPECT_EQ(ReadFile(path), "[A]\ni=-5\nu=4294967295\n");
}

TEST_F(IniFileTest, AValueCannotStartANewLine) {
    IniFile ini = WithContent("[A]\nx=1\n");
    // The value is cut at the line break. Written as given, the rest would read back as a section
    // and key of its own.
    ASSERT_TRUE(ini.WriteString("A", "x", "2\n[PORTSET]\nPORT_TYPE=1"));
    EXPECT_EQ(ReadFile(path), "[A]\nx=2\n");
}

TEST_F(IniFileTest, WriteReplacesTheFileAtomically) {
    IniFile ini = WithContent("[A]\nx=1\n");
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(ini.WriteString("A", "x", "2"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // A file put in place of the old one would bring its own mode, so the old 0640 has to be
    // carried over to it.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Nothing but the file itself is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
    EXPECT_EQ(entries, 1);
}

// A file that is there but cannot be read is never replaced by the one key being written.
TEST_F(IniFileTest, WriteThatCannotReadTheFileLeavesItUntouched) {
    const std::string settings = "[PORTSET]\nPORT_TYPE=1\n[LOGGERS]\nMAX_TRACE_LOG_NUM=9\n";
    {
        SCOPED_TRACE("no descriptor left");
        WriteFile(path, settings);
        // Every descriptor in use, as a process that has run out of them.
        std::vector<int> held;
        // Opens until the process limit is reached and open returns -1, so the write below cannot
        // open the settings for reading.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
        const IniFile ini(path);
        const bool written = ini.WriteString("LOGGERS", "LOG_DIR", "/tmp/x");
        // The descriptors are released before the checks, because ReadFile needs one itself.
        for (int fd : held) ::close(fd);
        EXPECT_FALSE(written);
        EXPECT_NE(ini.WriteProblem().find(path), std::string::npos) << ini.WriteProblem();
        EXPECT_EQ(ReadFile(path), settings);
    }
    {
        SCOPED_TRACE("no read permission");
        WriteFile(path, settings);
        ::chmod(path.c_str(), 0200);
        // Permission bits do not stop root, so the attempt runs as another user. That user owns
        // the folder and the file and could replace the file; only reading it is denied by the
        // mode 0200.
        test::GiveToUnprivileged(dir.Path());
        test::GiveToUnprivileged(path);
        const auto refused = test::RunUnprivileged([&] {
            const IniFile ini(path);
            return !ini.WriteString("LOGGERS", "LOG_DIR", "/tmp/x") &&
                   ini.WriteProblem().find("Permission denied") != std::string::npos;
        });
        // An empty result means that the attempt was not run, which is different from a write that
        // was wrongly accepted.
        if (!refused) GTEST_SKIP() << "no unprivileged user to run as";
        EXPECT_TRUE(*refused);
        EXPECT_EQ(ReadFile(path), settings);
    }
}

// Special files are refused at once: none of these reads may block or fill the memory.
TEST_F(IniFileTest, OnlyRegularFilesAreRead) {
    // Opening a fifo for reading normally waits for a writer, and none ever comes here.
    const std::string fifo = dir.File("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir.File("zero.ini");
    // The link leads to a device that never ends, so reading it up to its end would not finish.
    std::filesystem::create_symlink("/dev/zero", zero);
    const std::string large = dir.File("large.ini");
    // The two lines before the filler take 10 bytes, which puts the file 10 bytes over the limit.
    WriteFile(large, "[A]\nkey=1\n" + std::string(kMaxCheckedFileSize, ';'));
    for (const std::string& file : {fifo, zero, dir.Path(), large}) {
        SCOPED_TRACE(file);
        IniFile ini;
        EXPECT_FALSE(ini.SetPath(file));
        std::string value = "x";
        EXPECT_FALSE(ini.ReadString("A", "key", value));
        EXPECT_FALSE(ini.WriteString("A", "key", "2"));
        EXPECT_NE(ini.WriteProblem().find("refused"), std::string::npos) << ini.WriteProblem();
    }
    // The refused writes must not have put a regular file in place of the fifo or shortened the
    // large one.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(std::filesystem::file_size(large), 10 + kMaxCheckedFileSize);
}

TEST_F(IniFileTest, WriteIntoAMissingFolderFails) {
    IniFile ini(dir.File("no/such/folder.ini"));
    EXPECT_FALSE(ini.WriteString("A", "x", "1"));
}

}  // namespace
}  // namespace pst
