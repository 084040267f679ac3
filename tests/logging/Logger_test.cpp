/*
 * Runs a process-wide logger against real files in a temporary folder and checks what lands on
 * disk. A fixture writes a configuration file, initialises the logger from it, and the tests then
 * write packets or texts and read the folder back by file-name prefix. Because the logger and the
 * text table are shared by the whole process, both are released after each fixture test; several
 * tests also release the logger midway to close its files or to begin another run. The clean-up
 * rules are also tested without the logger, by calling the search functions directly on prepared
 * folders.
 */
#include "logging/Logger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <thread>
#include <tuple>

#include "logging/LogCleanup.h"
#include "logging/TextTable.h"
#include "logging/ToolConfig.h"
#include "support/LogLines.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

namespace pst {
namespace {

namespace fs = std::filesystem;
using test::CrLfLines;
using test::HasShape;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The 9s stand for digits, since real stamps are matched against these shapes. The tests therefore
// need not know the second at which a record was written.
constexpr std::string_view kStampShape = "[9999-99-99 99:99:99]";
constexpr std::string_view kLineStampShape = "[99:99:99] ";

// Values for one configuration file, with defaults so that a test names just the keys it is about.
// Tests fill it with designated initializers, which C++ requires in declaration order, so
// reordering the fields breaks calls such as {.filter, .length, .count}.
struct LogKeys {
    // Left empty, it makes Start use the fixture's logFolder; WriteConfig writes it out as it
    // stands.
    std::string folder{};
    int filter = kTraceNone;
    uint32_t length = 52428800;
    int count = 30;
    int expire = 30;
};

// The cast wraps at 256, so byte 256 is 00 again. Long packets stay predictable, and the value at
// an index shows where a dump went wrong.
std::vector<uint8_t> Sequence(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

// Steps on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa". The record titles searched for here cannot overlap themselves.
size_t Count(const std::string& text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Formats the current local time, so the operation log's name can be worked out independently of
// the logger. strftime returns 0 when the result does not fit in 32 characters, which gives an
// empty string here.
std::string Today(const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, format, &tm));
}

// Sorted names of the files in `folder` that begin with `prefix`.
std::vector<std::string> FileNames(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    // With the error code, a folder that cannot be opened yields an empty list instead of an
    // exception, so tests can ask about folders that may not exist.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        // The prefix match respects case and folders are skipped, so "trace2019.log" and a folder
        // named "TraceFolder" do not count as trace files.
        if (entry.is_regular_file() && name.starts_with(prefix)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test its own folder and configuration path, and keeps one test's singletons from
// reaching the next.
class LoggerTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Runs before the members are destroyed, so the logger is released while the temporary
        // folder still exists.
        Logger::Release();
        TextTable::Release();
    }

    // Overwrites the whole file, so a second call replaces all earlier settings. It does not touch
    // a running logger: the new values count only after another Init.
    void WriteConfig(const LogKeys& keys) {
        WriteFile(configPath, "[LOGGERS]\nLOG_DIR=" + keys.folder +
                                  "\nMAX_TRACE_LOG_FILE_LENGTH=" + std::to_string(keys.length) +
                                  "\nRACE_LOG_FILTER=" + std::to_string(keys.filter) +
                                  "\nMAX_TRACE_LOG_NUM=" + std::to_string(keys.count) +
                                  "\nOPR_LOG_FILE_EXPIRE=" + std::to_string(keys.expire) + "\n");
    }

    // Starts the logger on a configuration with these keys, in logFolder unless given.
    void Start(LogKeys keys) {
        if (keys.folder.empty()) keys.folder = logFolder;
        WriteConfig(keys);
        // A failed ASSERT leaves this helper only, not the test that called it, so the test's
        // later checks still run and may fail as well.
        ASSERT_TRUE(Logger::Instance().Init(configPath));
        ASSERT_TRUE(Logger::Instance().IsEnabled());
    }

    // Reads from the logFolder member, not from the logger's settings. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value; with several matches the first by
    // name is read, with none the result is empty.
    std::string OnlyFile(const std::string& prefix) {
        auto names = FileNames(logFolder, prefix);
        EXPECT_EQ(names.size(), 1u) << prefix;
        return names.empty() ? std::string() : ReadFile(logFolder + "/" + names.front());
    }

    // Must be declared before the two paths below, because members are initialised in declaration
    // order and both are built from it.
    TempDir dir;
    std::string logFolder = dir.File("log");
    std::string configPath = dir.File("ToolCfg.ini");
};

// Dump layout: bytes are joined by "-", groups of 8 by a space, and each 24th byte is followed by
// a line break. One more line break closes the record, which is why exactly 24 bytes end in an
// empty line.
TEST_F(LoggerTest, TraceRecordIsHeaderAndDump) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // Each range is a first index and a length: {2, 3} masks bytes 2, 3 and 4. A range may run
        // past the packet, as {8, 100} does on nine bytes, and then masks just the bytes that
        // exist.
        std::vector<SecretRange> secrets;
        std::string dump;
    };
    const std::string line0 =
        "00-01-02-03-04-05-06-07 08-09-0A-0B-0C-0D-0E-0F 10-11-12-13-14-15-16-17";
    const Case cases[] = {
        {"three bytes", {0x4B, 0x01, 0x02}, {}, "4B-01-02\r\n"},
        {"nine bytes", Sequence(9), {}, "00-01-02-03-04-05-06-07 08\r\n"},
        {"upper-case digits", {0xAB, 0xCD, 0xEF}, {}, "AB-CD-EF\r\n"},
        {"one byte", {0xFF}, {}, "FF\r\n"},
        {"24 bytes end with an empty line", Sequence(24), {}, line0 + "\r\n\r\n"},
        {"25 bytes give a second line", Sequence(25), {}, line0 + "\r\n18\r\n"},
        {"secret bytes", Sequence(9), {{2, 3}}, "00-01-**-**-**-05-06-07 08\r\n"},
        {"secret beyond the end",
         Sequence(9),
         {{0, 1}, {8, 100}},
         "**-01-02-03-04-05-06-07 **\r\n"},
        {"secret across a line end",
         Sequence(25),
         {{23, 2}},
         line0.substr(0, line0.size() - 2) + "**\r\n**\r\n"},
    };
    Start({.filter = kTraceSend});
    size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Logger::Instance().TraceSend(c.bytes, c.secrets));
        // The cases share one trace file that keeps growing, so the part after the characters
        // already seen is the new record. This needs the cases together to stay below the length
        // at which a new file starts.
        std::string record = OnlyFile("Trace").substr(seen);
        seen += record.size();
        const std::string header = "Send Data:" + std::string(kStampShape) + "\n";
        EXPECT_TRUE(HasShape(record.substr(0, header.size()), header)) << record;
        // The min keeps substr from throwing when a record is shorter than its header, so the test
        // reports a mismatch instead of an exception.
        EXPECT_EQ(record.substr(std::min(header.size(), record.size())), c.dump);
    }
}

TEST_F(LoggerTest, LongRecordDumpsEveryByteAcrossBufferPieces) {
    // 1000 bytes need about 3000 characters, more than one 2048-character piece.
    std::vector<uint8_t> bytes = Sequence(1000);
    std::string expected;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Two hex digits and the terminating null.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        expected += digits;
        size_t p = i + 1;
        // The last byte gets no separator, only the closing line break added after the loop. That
        // matches the logger because 1000 is no multiple of 24 (41 full lines and 16 bytes); a
        // multiple of 24 would need a further line break here.
        if (p == bytes.size()) break;
        // 24 has to be tested before 8, as each multiple of 24 is also one of 8. After byte 8
        // comes a space, after byte 24 a line break, after byte 25 a dash.
        expected += p % 24 == 0 ? "\r\n" : p % 8 == 0 ? " " : "-";
    }
    expected += "\r\n";
    Start({.filter = kTraceBoth});
    ASSERT_TRUE(Logger::Instance().TraceReceive(bytes));
    std::string text = OnlyFile("Trace");
    ASSERT_TRUE(text.starts_with("Receive Data:["));
    // The header ends in a bare "\n" and holds no other, so the first one in the file marks where
    // the dump begins.
    EXPECT_EQ(text.substr(text.find('\n') + 1), expected);
}

// A packet in a direction that is filtered out is no error: the call still returns true and just
// writes nothing. The same holds for an empty packet, which is why the send count stays at 1 after
// two TraceSend calls.
TEST_F(LoggerTest, FilterChoosesDirections) {
    struct Case {
        int filter;
        bool traceFile;
        bool send;
        bool receive;
    };
    const Case cases[] = {
        {kTraceNone, false, false, false},
        {kTraceSend, true, true, false},
        {kTraceReceive, true, false, true},
        {kTraceBoth, true, true, true},
    };
    const std::vector<uint8_t> packet = {1, 2, 3};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // A folder of its own for each filter value, so the files of earlier cases are not
        // counted.
        logFolder = dir.File("log" + std::to_string(c.filter));
        Start({.filter = c.filter});
        EXPECT_TRUE(Logger::Instance().TraceSend(packet));
        EXPECT_TRUE(Logger::Instance().TraceReceive(packet));
        EXPECT_TRUE(Logger::Instance().TraceSend({}));
        auto names = FileNames(logFolder, "Trace");
        ASSERT_EQ(names.size(), c.traceFile ? 1u : 0u);
        if (c.traceFile) {
            std::string text = ReadFile(logFolder + "/" + names.front());
            EXPECT_EQ(Count(text, "Send Data:"), c.send ? 1u : 0u);
            EXPECT_EQ(Count(text, "Receive Data:"), c.receive ? 1u : 0u);
        }
        Logger::Release();
    }
}

// A new file starts before the record that would take the current one past the limit; reaching the
// limit exactly is allowed. Two records of 525634 bytes make 1051268, so that limit holds two per
// file and 1051267 only one.
TEST_F(LoggerTest, RecordThatWouldPassTheLengthGoesIntoNewFile) {
    struct Case {
        uint32_t length;
        size_t packet;
        size_t records;
        // For 16384 bytes a record is 32 + 682 * 73 + 49 = 49867 bytes long. 21 of them take
        // 1047207 bytes and fit into 1048576; the 22nd would make 1097074 and opens the second
        // file.
        std::vector<size_t> recordsPerFile;
    };
    // A record of 172800 bytes is 525634 bytes long: a 32-byte header and 7200 dump lines.
    const Case cases[] = {
        {1048576, 16384, 22, {21, 1}},
        {1051268, 172800, 5, {2, 2, 1}},
        {1051267, 172800, 3, {1, 1, 1}},
        // A record longer than a file may be is not split: it gets a file of its own.
        {1048576, 400000, 2, {1, 1}},
        // Lengths below the minimum count as the minimum, so records still share files.
        {0, 3, 5, {5}},
        {1000, 16384, 22, {21, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // Length and packet size together make the folder name unique, since the length 1048576
        // occurs in two cases.
        logFolder = dir.File("log" + std::to_string(c.length) + "-" + std::to_string(c.packet));
        Start({.filter = kTraceSend, .length = c.length});
        const std::vector<uint8_t> packet = Sequence(c.packet);
        for (size_t i = 0; i < c.records; ++i) ASSERT_TRUE(Logger::Instance().TraceSend(packet));
        // Closes the files before their sizes are read.
        Logger::Release();

        auto names = FileNames(logFolder, "Trace");
        ASSERT_EQ(names.size(), c.recordsPerFile.size());
        std::vector<std::string> texts;
        size_t total = 0;
        for (const auto& name : names) {
            texts.push_back(ReadFile(logFolder + "/" + name));
            total += texts.back().size();
        }
        const size_t recordSize = total / c.records;
        // All records of a case have equal size, so the total must divide without a remainder; a
        // cut record would show up here.
        ASSERT_EQ(recordSize * c.records, total);
        for (size_t f = 0; f < texts.size(); ++f) {
            // The limit is the largest of three values: the configured length may lie below the
            // minimum, and a single record may be longer than both.
            EXPECT_LE(texts[f].size(),
                      std::max<size_t>({c.length, kMinTraceFileLength, recordSize}));
            // Counts are matched to files in order of name, so names must sort in the order the
            // files were made, even when several are started within one second.
            EXPECT_EQ(texts[f].size(), c.recordsPerFile[f] * recordSize) << names[f];
            EXPECT_TRUE(texts[f].starts_with("Send Data:[")) << names[f];
        }
    }
}

// Programs that share a log folder start their trace files in the same second.
TEST_F(LoggerTest, TraceFileOfAnotherProgramIsNotOverwritten) {
    fs::create_directories(logFolder);
    std::vector<std::string> others;
    const std::time_t now = std::time(nullptr);
    // Takes the names of this second and the next four, so the logger meets an occupied name even
    // if the clock ticks on before it opens its file.
    for (std::time_t t = now; t < now + 5; ++t) {
        std::tm tm{};
        ::localtime_r(&t, &tm);
        char name[40];
        std::strftime(name, sizeof name, "Trace%Y%m%d%H%M%S.log", &tm);
        others.push_back(logFolder + "/" + name);
        WriteFile(others.back(), "another program's records");
    }
    Start({.filter = kTraceSend});
    ASSERT_TRUE(Logger::Instance().TraceSend(Sequence(3)));
    Logger::Release();
    for (const auto& other : others) EXPECT_EQ(ReadFile(other), "another program's records");
    auto names = FileNames(logFolder, "Trace");
    ASSERT_EQ(names.size(), others.size() + 1);
    size_t ours = 0;
    // Adds the bool as 0 or 1, counting the files that hold a record of this logger.
    for (const auto& name : names)
        ours += ReadFile(logFolder + "/" + name).starts_with("Send Data:[");
    EXPECT_EQ(ours, 1u);
}

// 34 old files against a count of 30 leave the four with the lowest names as surplus. The trace
// folder and the lower-case file neither count towards the 30 nor get deleted.
TEST_F(LoggerTest, StartUpKeepsTheNewestTraceFiles) {
    fs::create_directories(logFolder + "/TraceFolder");
    std::vector<std::string> old;
    for (int i = 0; i < 34; ++i) {
        // Seconds are padded to two digits so that sorting by name equals sorting by age.
        old.push_back(logFolder + "/Trace202001010000" + (i < 10 ? "0" : "") + std::to_string(i) +
                      ".log");
        WriteFile(old.back(), "old");
    }
    WriteFile(logFolder + "/trace2019.log", "lower case is no trace log");

    Start({.filter = kTraceSend, .count = 30});

    // Still lists the files found at start-up although they have been deleted by now, as the loop
    // below checks.
    auto surplus = Logger::Instance().SurplusTraceLogs();
    std::sort(surplus.begin(), surplus.end());
    EXPECT_EQ(surplus, std::vector<std::string>(old.begin(), old.begin() + 4));
    for (size_t i = 0; i < old.size(); ++i) EXPECT_EQ(fs::exists(old[i]), i >= 4) << old[i];
    EXPECT_EQ(FileNames(logFolder, "Trace").size(), 30u);
    EXPECT_TRUE(fs::exists(logFolder + "/trace2019.log"));
    EXPECT_TRUE(fs::is_directory(logFolder + "/TraceFolder"));
}

// A failed run's traces, the one still open and those after a roll-over, carry the failed name;
// what is written after the failure goes on into the same file.
TEST_F(LoggerTest, AFailedRunsTracesAreRenamedAndTheOpenOneGoesOn) {
    // Length 0 counts as the minimum, so 22 packets of 16384 bytes split into 21 and 1.
    Start({.filter = kTraceSend, .length = 0});
    const std::vector<uint8_t> packet = Sequence(16384);
    // Past the minimum length of a file, so the run has two files.
    for (int i = 0; i < 22; ++i) ASSERT_TRUE(Logger::Instance().TraceSend(packet));
    ASSERT_EQ(FileNames(logFolder, "Trace").size(), 2u);
    const std::vector<std::string> kept = Logger::Instance().KeepTracesOfFailedRun();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(FileNames(logFolder, "Trace").empty());
    // The last path is the file still open. Its content is taken now, to show later that the file
    // grew under its new name.
    const std::string open = ReadFile(kept.back());
    ASSERT_TRUE(Logger::Instance().TraceSend(Sequence(3)));
    // The open file holds one packet and the 42-byte record of three bytes. Twenty more packets
    // bring it to 1047249 bytes; the 21st no longer fits and opens a third file, which must carry
    // the failed name too.
    for (int i = 0; i < 21; ++i) ASSERT_TRUE(Logger::Instance().TraceSend(packet));
    Logger::Release();
    EXPECT_GT(ReadFile(kept.back()).size(), open.size());
    EXPECT_TRUE(FileNames(logFolder, "Trace").empty());
    const auto names = FileNames(logFolder, "FailedTrace");
    EXPECT_EQ(names.size(), 3u);
    for (const std::string& path : kept)
        EXPECT_TRUE(fs::path(path).filename().string().starts_with("FailedTrace")) << path;
}

// Ordinary traces and failed runs' are each kept to the count, apart.
TEST(LogCleanupTest, FailedRunsTracesAreCountedApart) {
    // Three files of each kind with a count of 2 give one surplus file per kind. Counted together,
    // six files would give four. The list is compared unsorted, so the ordinary traces have to
    // come first.
    TempDir dir;
    for (const char* name : {"Trace1.log", "Trace2.log", "Trace3.log", "FailedTrace1.log",
                             "FailedTrace2.log", "FailedTrace3.log"})
        WriteFile(dir.File(name), "x");
    std::vector<std::string> surplus;
    ASSERT_TRUE(FindSurplusTraceLogs(dir.Path(), 2, surplus));
    EXPECT_EQ(surplus,
              (std::vector<std::string>{dir.File("Trace1.log"), dir.File("FailedTrace1.log")}));
}

TEST_F(LoggerTest, StartUpDeletesExpiredOperationLogsButNotOpenOnes) {
    fs::create_directories(logFolder);
    WriteFile(logFolder + "/Opr20200101.log", "old");
    WriteFile(logFolder + "/opr20200101.log", "lower case is no operation log");
    // An expiry of -1 days puts the threshold at tomorrow's midnight, so every file made
    // today counts as expired, the open log included.
    Start({.expire = -1});
    const std::string open = logFolder + "/" + Today("Opr%Y%m%d.log");

    // The open log is reported as expired but must not be deleted, so being in this list does not
    // mean that a file is gone.
    auto expired = Logger::Instance().ExpiredOperationLogs();
    std::sort(expired.begin(), expired.end());
    EXPECT_EQ(expired, (std::vector<std::string>{logFolder + "/Opr20200101.log", open}));
    EXPECT_FALSE(fs::exists(logFolder + "/Opr20200101.log"));
    EXPECT_TRUE(fs::exists(logFolder + "/opr20200101.log"));
    EXPECT_TRUE(fs::exists(open));
    EXPECT_TRUE(Logger::Instance().LogText("still logging"));
    EXPECT_NE(ReadFile(open).find("still logging"), std::string::npos);
}

// The age rule, with the clock moved on rather than the files made old, so that the files'
// real creation times are what the rule reads.
TEST(LogCleanupTest, OperationLogExpiresAfterItsDays) {
    // A file is kept through its last day and expires on the day after: with 10 days it is still
    // there on day 10 and expired on day 11. The date in its name plays no part, or
    // "Opr20240101.log" would count as expired in every case.
    struct Case {
        int expiry;
        int daysLater;
        bool expired;
    };
    const Case cases[] = {{10, 10, false}, {10, 11, true},  {0, 0, false},
                          {0, 1, true},    {30, 30, false}, {30, 31, true}};
    TempDir dir;
    WriteFile(dir.File("Opr20240101.log"), "x");
    WriteFile(dir.File("opr20240101.log"), "x");
    fs::create_directory(dir.File("OprFolder"));
    const std::time_t now = std::time(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.expiry) + " days, " + std::to_string(c.daysLater) + " later");
        std::tm tm{};
        ::localtime_r(&now, &tm);
        // May run past the end of the month; mktime carries the excess over into the following
        // months.
        tm.tm_mday += c.daysLater;
        tm.tm_hour = 12;  // noon, away from any daylight-saving shift
        // Lets mktime work out whether daylight saving applies on the later day, rather than
        // carrying over today's setting.
        tm.tm_isdst = -1;
        std::vector<std::string> expired;
        // The search only lists files and deletes nothing, so one file serves all the cases.
        ASSERT_TRUE(FindExpiredOperationLogs(dir.Path(), c.expiry, std::mktime(&tm), expired));
        EXPECT_EQ(expired, c.expired ? std::vector<std::string>{dir.File("Opr20240101.log")}
                                     : std::vector<std::string>{});
    }
}

TEST(LogCleanupTest, CreationTimeIsWhenTheFileWasMade) {
    TempDir dir;
    const std::time_t before = std::time(nullptr);
    WriteFile(dir.File("Opr.log"), "x");
    const std::time_t after = std::time(nullptr);
    auto created = FileCreationTime(dir.File("Opr.log"));
    ASSERT_TRUE(created);
    // A second of slack on either side, because file times can come from a coarser clock than
    // std::time.
    EXPECT_GE(*created, before - 1);
    EXPECT_LE(*created, after + 1);
    EXPECT_FALSE(FileCreationTime(dir.File("missing")));
}

TEST(LogCleanupTest, MissingFolderCannotBeListed) {
    TempDir dir;
    // Filled beforehand to show that a failed search also clears the list, so a caller cannot act
    // on old entries.
    std::vector<std::string> found = {"stale"};
    EXPECT_FALSE(FindExpiredOperationLogs(dir.File("missing"), 30, std::time(nullptr), found));
    EXPECT_TRUE(found.empty());
    found = {"stale"};
    EXPECT_FALSE(FindSurplusTraceLogs(dir.File("missing"), 30, found));
    EXPECT_TRUE(found.empty());
}

TEST(LogCleanupTest, TraceNamesCompareWithoutCase) {
    TempDir dir;
    // Letters sort after digits, so with a count of 2 the files ending in "B" and "a" are kept and
    // the dated ones are surplus. The surplus is listed from the highest name down: 20240102
    // before 20240101.
    for (const char* name : {"Trace20240102.log", "TraceB.log", "Tracea.log", "Trace20240101.log"})
        WriteFile(dir.File(name), "x");
    std::vector<std::string> surplus;
    ASSERT_TRUE(FindSurplusTraceLogs(dir.Path(), 2, surplus));
    EXPECT_EQ(surplus, (std::vector<std::string>{dir.File("Trace20240102.log"),
                                                 dir.File("Trace20240101.log")}));
}

TEST_F(LoggerTest, WithoutConfigurationFileNothingIsLogged) {
    EXPECT_FALSE(Logger::Instance().Init(configPath));
    EXPECT_FALSE(Logger::Instance().Init(""));
    EXPECT_FALSE(Logger::Instance().IsEnabled());
    EXPECT_FALSE(Logger::Instance().LogText("text"));
    EXPECT_FALSE(Logger::Instance().TraceSend(Sequence(3)));
    EXPECT_FALSE(Logger::Instance().FindExpired(Logger::kBothLogs));
    Logger::Release();
    // Neither the configuration file nor a log folder may appear as a side effect of the failed
    // calls.
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST_F(LoggerTest, FolderThatCannotBeCreatedLeavesLoggingOff) {
    WriteFile(dir.File("blocker"), "a file where a folder should be");
    // The parent of the log folder is a regular file, so creating the folder fails whatever rights
    // the user has.
    WriteConfig({.folder = dir.File("blocker/log"), .filter = kTraceBoth});
    EXPECT_FALSE(Logger::Instance().Init(configPath));
    EXPECT_FALSE(Logger::Instance().IsEnabled());
    EXPECT_FALSE(Logger::Instance().LogText("text"));
    EXPECT_FALSE(Logger::Instance().TraceReceive(Sequence(3)));
}

TEST_F(LoggerTest, OperationLogAppendsTimeStampedLines) {
    fs::create_directories(logFolder);
    const std::string path = logFolder + "/" + Today("Opr%Y%m%d.log");
    WriteFile(path, "earlier\r\n");
    Start({});
    EXPECT_TRUE(Logger::Instance().LogText("first"));
    // Empty text counts as success but adds no line, hence four lines below and not five.
    EXPECT_TRUE(Logger::Instance().LogText(""));
    // The line feed inside the text is written as a CR LF line end, and only the first part gets a
    // time stamp.
    EXPECT_TRUE(Logger::Instance().LogText("two\nlines"));
    auto lines = CrLfLines(ReadFile(path));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "earlier");
    EXPECT_TRUE(HasShape(lines[1], std::string(kLineStampShape) + "first")) << lines[1];
    EXPECT_TRUE(HasShape(lines[2], std::string(kLineStampShape) + "two")) << lines[2];
    EXPECT_EQ(lines[3], "lines");
}

TEST_F(LoggerTest, LogCodeWritesTheTextOfTheNumber) {
    WriteFile(dir.File("ResoueID.dat"), "[MAIN]\n10000=IDS_START\n10001=IDS_EMPTY\n");
    WriteFile(dir.File("Resouce.dat"), "[MAIN]\nIDS_START=Program started\nIDS_EMPTY=\n");
    // The lookup takes two steps: the first file turns the number into a key, the second turns the
    // key into text. 10000 gives IDS_START, which gives "Program started". A miss at either step
    // returns true and writes nothing.
    TextTable::Instance().SetFiles(dir.File("ResoueID.dat"), dir.File("Resouce.dat"));
    Start({});
    EXPECT_TRUE(Logger::Instance().LogCode(10000));
    EXPECT_TRUE(Logger::Instance().LogCode(10001));  // a key without text
    EXPECT_TRUE(Logger::Instance().LogCode(99999));  // no key at all
    auto lines = CrLfLines(OnlyFile("Opr"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(HasShape(lines[0], std::string(kLineStampShape) + "Program started")) << lines[0];
}

TEST_F(LoggerTest, InitAgainWithSamePathReloadsSettingsOnly) {
    Start({.filter = kTraceSend});
    WriteConfig({.folder = logFolder, .filter = kTraceBoth, .count = 5});
    std::string samePath = configPath;
    // The path in capitals must be taken for the one already loaded, and the stored path keeps its
    // first spelling. The parameter is unsigned char because toupper is undefined for negative
    // values.
    std::transform(samePath.begin(), samePath.end(), samePath.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    ASSERT_TRUE(Logger::Instance().Init(samePath));
    EXPECT_EQ(Logger::Instance().GetSettings().traceFilter, kTraceBoth);
    EXPECT_EQ(Logger::Instance().GetSettings().traceFileCount, 5);
    EXPECT_EQ(Logger::Instance().GetSettings().configPath, configPath);
    EXPECT_TRUE(Logger::Instance().TraceReceive(Sequence(3)));
    EXPECT_NE(OnlyFile("Trace").find("Receive Data:"), std::string::npos);

    // With the file gone, even a logger that was running is switched off by Init.
    fs::remove(configPath);
    EXPECT_FALSE(Logger::Instance().Init(configPath));
    EXPECT_FALSE(Logger::Instance().IsEnabled());
}

TEST_F(LoggerTest, ApplySettingsSwitchesTracingAndFolder) {
    Start({});
    Logger& logger = Logger::Instance();
    LogSettings settings = logger.GetSettings();
    const std::vector<uint8_t> packet = Sequence(3);

    settings.traceFilter = kTraceBoth;
    logger.ApplySettings(settings);
    ASSERT_TRUE(logger.TraceSend(packet));
    settings.traceFilter = kTraceNone;
    logger.ApplySettings(settings);
    // Tracing is off here, so the call succeeds without writing. The next switch to kTraceReceive
    // then starts a file of its own instead of continuing the first.
    EXPECT_TRUE(logger.TraceSend(packet));
    settings.traceFilter = kTraceReceive;
    logger.ApplySettings(settings);
    ASSERT_TRUE(logger.TraceReceive(packet));
    // Two files, even within one second: switching on again does not overwrite the first.
    auto names = FileNames(logFolder, "Trace");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [&](const std::string& name) {
                                return ReadFile(logFolder + "/" + name).starts_with("Send Data:");
                            }),
              1);

    const std::string newFolder = dir.File("elsewhere/log");
    // Both logs move to the new folder, which is created with its parent, while the two traces in
    // the old one stay as they are.
    settings.logFolder = newFolder;
    settings.traceFilter = kTraceSend;
    logger.ApplySettings(settings);
    ASSERT_TRUE(logger.IsEnabled());
    EXPECT_TRUE(logger.LogText("moved"));
    EXPECT_TRUE(logger.TraceSend(packet));
    EXPECT_NE(ReadFile(newFolder + "/" + Today("Opr%Y%m%d.log")).find("moved"), std::string::npos);
    EXPECT_EQ(FileNames(newFolder, "Trace").size(), 1u);
    EXPECT_EQ(FileNames(logFolder, "Trace").size(), 2u);

    LogSettings saved;
    // The path has to be set first, as it tells LoadLogSettings which file to read. The comparison
    // shows that ApplySettings also wrote the settings back to the configuration file.
    saved.configPath = configPath;
    ASSERT_TRUE(LoadLogSettings(saved));
    EXPECT_EQ(saved, settings);
}

TEST_F(LoggerTest, ReleaseLeavesAFreshDisabledLogger) {
    Start({.filter = kTraceBoth});
    Logger::Release();
    EXPECT_FALSE(Logger::Instance().IsEnabled());
    // The next Instance call after Release yields an object with default settings, so nothing of
    // the old configuration lives on, not even its path.
    EXPECT_EQ(Logger::Instance().GetSettings(), LogSettings{});
    EXPECT_FALSE(Logger::Instance().LogText("after release"));
}

// A run that traces nothing leaves no trace file, so empty files never push real ones out.
TEST_F(LoggerTest, TraceFileIsCreatedWithItsFirstRecord) {
    fs::create_directories(logFolder);
    for (int run = 0; run < 3; ++run) {
        Start({.filter = kTraceBoth});
        EXPECT_TRUE(Logger::Instance().LogText("a run without a packet"));
        Logger::Release();
    }
    EXPECT_TRUE(FileNames(logFolder, "Trace").empty());
    Start({.filter = kTraceBoth});
    EXPECT_TRUE(FileNames(logFolder, "Trace").empty());
    ASSERT_TRUE(Logger::Instance().TraceReceive(Sequence(3)));
    EXPECT_EQ(FileNames(logFolder, "Trace").size(), 1u);
}

// Counts below the minimum keep the minimum: the clean-up never takes the trace just written.
TEST_F(LoggerTest, TraceInUseOutlivesACountBelowTheMinimum) {
    fs::create_directories(logFolder);
    WriteFile(logFolder + "/Trace20200101000000.log", "old");
    for (int count : {0, 1}) {
        SCOPED_TRACE(count);
        Start({.filter = kTraceSend, .count = count});
        ASSERT_TRUE(Logger::Instance().TraceSend(Sequence(3)));
        // Taken while the trace is still open, then compared with the list after Release: the
        // newest name must survive a clean-up at either point.
        const auto names = FileNames(logFolder, "Trace");
        Logger::Release();
        const auto kept = FileNames(logFolder, "Trace");
        // In the first pass there is one old file and one new one, so this can only hold while
        // kMinTraceFileCount is no more than 2.
        ASSERT_EQ(kept.size(), size_t{kMinTraceFileCount});
        EXPECT_EQ(kept.back(), names.back());
        EXPECT_TRUE(ReadFile(logFolder + "/" + kept.back()).starts_with("Send Data:"));
    }
}

// Logging stays off and says why; the folder is neither made nor made writable.
TEST_F(LoggerTest, UnusableFolderIsRefusedAndLeftAsItIs) {
    WriteFile(dir.File("a-file"), "not a folder");
    const struct {
        std::string folder;
        std::string why;
    } cases[] = {
        {dir.File("a-file"), "is a file"},
        {dir.File("a-file/log"), "cannot be created"},
        {"/proc/pst-log", "/proc or /sys"},
        {"/sys/../sys/pst-log", "/proc or /sys"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        WriteConfig({.folder = c.folder, .filter = kTraceBoth});
        EXPECT_FALSE(Logger::Instance().Init(configPath));
        EXPECT_FALSE(Logger::Instance().IsEnabled());
        const std::string problem = Logger::Instance().Problem();
        EXPECT_NE(problem.find(c.folder), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.why), std::string::npos) << problem;
        Logger::Release();
    }
    EXPECT_EQ(ReadFile(dir.File("a-file")), "not a folder");

    fs::create_directories(logFolder);
    ::chmod(logFolder.c_str(), 0555);
    // Permission bits do not stop root, so the check needs another user, who must be able to reach
    // the folder and the configuration file.
    test::GiveToUnprivileged(dir.Path());
    test::GiveToUnprivileged(configPath);
    WriteConfig({.folder = logFolder});
    const auto refused = test::RunUnprivileged([&] {
        const bool started = Logger::Instance().Init(configPath);
        return !started && Logger::Instance().Problem().find("not writable") != std::string::npos;
    });
    struct stat st {};
    ASSERT_EQ(::stat(logFolder.c_str(), &st), 0);
    // The mask drops the file-type bits. An unchanged 0555 shows that the logger did not make the
    // folder writable for itself.
    EXPECT_EQ(st.st_mode & 07777, 0555u);
    // An empty result means that no such user was available, so the test is skipped rather than
    // passed.
    if (!refused) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_TRUE(*refused);
    EXPECT_TRUE(fs::is_empty(logFolder));
}

TEST_F(LoggerTest, RelativeFolderBelongsToTheHomeFolder) {
    TempDir elsewhere;
    const fs::path started = fs::current_path();
    // Moves the working directory elsewhere, so a folder resolved against it would turn up in the
    // wrong place. The expected one lies beside the configuration file.
    fs::current_path(elsewhere.Path());
    WriteConfig({.folder = "logs/here"});
    const bool ok = Logger::Instance().Init(configPath);
    // Restored before the first assertion, since a failing ASSERT would otherwise leave later
    // tests in a folder that is about to be removed.
    fs::current_path(started);
    ASSERT_TRUE(ok) << Logger::Instance().Problem();
    EXPECT_EQ(Logger::Instance().GetSettings().logFolder, dir.File("logs/here"));
    EXPECT_EQ(FileNames(dir.File("logs/here"), "Opr").size(), 1u);
    EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
}

// Payload of writer `thread`'s record `seq`: thread, sequence, length, then a pattern.
// Large enough that the records pass the smallest trace file length several times.
std::vector<uint8_t> Payload(uint8_t thread, uint16_t seq) {
    // Sizes run from 1204 to 1263 bytes, so records differ in length and a mixed-up dump is
    // noticed. For seq 299 the size is 4 + 59 + 1200 = 1263.
    std::vector<uint8_t> bytes(4 + seq % 60 + 1200);
    bytes[0] = thread;
    bytes[1] = static_cast<uint8_t>(seq >> 8);
    bytes[2] = static_cast<uint8_t>(seq);
    // Only the low byte of the length is kept: 1263 is stored as 239.
    bytes[3] = static_cast<uint8_t>(bytes.size());
    for (size_t i = 4; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seq + i);
    return bytes;
}

// Turns a dump back into bytes by reading hex digits in pairs and skipping separators and line
// ends. Masked bytes would be skipped as well, so it suits only records without secrets.
std::vector<uint8_t> DecodeDump(std::string_view dump) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < dump.size();) {
        if (std::isxdigit(static_cast<unsigned char>(dump[i]))) {
            bytes.push_back(
                static_cast<uint8_t>(std::stoi(std::string(dump.substr(i, 2)), nullptr, 16)));
            i += 2;
        } else {
            ++i;
        }
    }
    return bytes;
}

TEST_F(LoggerTest, ConcurrentWritersKeepRecordsWholeAcrossRollOver) {
    constexpr int kThreads = 3;
    constexpr uint16_t kRecords = 300;
    constexpr uint32_t kLength = kMinTraceFileLength;
    // The smallest file length forces several roll-overs, and the high count keeps the clean-up
    // from removing files that are checked below.
    Start({.filter = kTraceBoth, .length = kLength, .count = 100000});
    {
        // The jthread destructors join at the end of this block, so all writers are done before
        // Logger::Release runs.
        std::vector<std::jthread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([t] {
                for (uint16_t seq = 0; seq < kRecords; ++seq) {
                    auto bytes = Payload(static_cast<uint8_t>(t), seq);
                    // The direction follows from the sequence number, which lets the reader check
                    // that each header stands above its own dump.
                    if (seq % 2)
                        Logger::Instance().TraceReceive(bytes);
                    else
                        Logger::Instance().TraceSend(bytes);
                    Logger::Instance().LogText("writer " + std::to_string(t) + " line " +
                                               std::to_string(seq));
                }
            });
        }
    }
    Logger::Release();

    std::set<std::tuple<int, int, bool>> seen;
    auto names = FileNames(logFolder, "Trace");
    EXPECT_GT(names.size(), 2u);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const std::string text = ReadFile(logFolder + "/" + name);
        EXPECT_LE(text.size(), kLength);
        // Each file is a series of whole records: a header, then the dump up to the next one.
        for (size_t at = 0; at < text.size();) {
            const bool send = text.compare(at, 10, "Send Data:") == 0;
            const std::string header =
                (send ? "Send Data:" : "Receive Data:") + std::string(kStampShape) + "\n";
            ASSERT_TRUE(HasShape(text.substr(at, header.size()), header)) << text.substr(at, 40);
            const size_t start = at + header.size();
            // find returns npos, the largest value, when a title does not occur again, so min
            // picks the nearer title or the end of the text. A dump holds only hex digits and
            // separators and cannot contain a title.
            at = std::min(
                {text.find("Send Data:", start), text.find("Receive Data:", start), text.size()});
            std::string_view dump(text.data() + start, at - start);
            ASSERT_TRUE(dump.ends_with("\r\n"));
            auto bytes = DecodeDump(dump);
            ASSERT_GE(bytes.size(), 4u);
            uint16_t seq = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
            // Thread and sequence are read from the record and the whole payload is rebuilt from
            // them, so bytes from another writer would show as a difference.
            EXPECT_EQ(bytes, Payload(bytes[0], seq));
            EXPECT_EQ(send, seq % 2 == 0);
            // Inserting fails for a record already seen. Together with the total of 3 * 300 = 900
            // below, this shows that no record is lost or written twice.
            EXPECT_TRUE(seen.emplace(bytes[0], seq, send).second);
        }
    }
    EXPECT_EQ(seen.size(), size_t{kThreads} * kRecords);

    // Every line of the operation log is one whole line of one writer, and none is lost.
    std::set<std::string> expectedLines;
    for (int t = 0; t < kThreads; ++t)
        for (int seq = 0; seq < kRecords; ++seq)
            expectedLines.insert("writer " + std::to_string(t) + " line " + std::to_string(seq));
    for (const auto& line : CrLfLines(OnlyFile("Opr"))) {
        ASSERT_TRUE(HasShape(line.substr(0, kLineStampShape.size()), kLineStampShape)) << line;
        // Each line is struck off once, so a torn or repeated line erases nothing and fails here,
        // and a lost one remains in the set.
        EXPECT_EQ(expectedLines.erase(line.substr(kLineStampShape.size())), 1u) << line;
    }
    EXPECT_TRUE(expectedLines.empty());
}

}  // namespace
}  // namespace pst
