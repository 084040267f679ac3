/*
 * Checks the path of the log settings from the stored configuration to the texts and list
 * positions of a dialog and back into the running logger. The model is built from the logger's
 * current settings, gives them out as fields, and Apply turns edited fields into settings for the
 * logger and its file. A refused Apply must leave the logger as it was, so those tests compare
 * with a copy taken beforehand. LogSettingsModelTest starts a logger in its own home folder, while
 * the plain field conversion needs none.
 */
#include "logging/LogSettingsModel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "logging/Logger.h"
#include "logging/ToolConfig.h"
#include "support/ToolHome.h"

namespace pst {
namespace {

namespace fs = std::filesystem;
using R = LogSettingsModel::ApplyResult;

// Takes the values in the units of the logger: the length in bytes and the expiry in days, not
// megabytes and a list position.
LogSettings Settings(int filter, int count, uint32_t length, int expiry) {
    LogSettings s;
    s.logFolder = "/var/log/pst";
    s.traceFilter = filter;
    s.traceFileCount = count;
    s.traceFileLength = length;
    s.oprLogExpireDays = expiry;
    return s;
}

TEST(LogSettingsModelFieldsTest, SettingsAsFields) {
    const std::string folder = "/var/log/pst";
    // Lengths become whole megabytes of 1048576 bytes, rounded down and held within 1 to 1000:
    // 52428800 gives 50, 3145727 is one byte short of 3 and gives 2, and 1000 bytes are raised to
    // 1. Counts are held within 2 to 50. A filter or expiry that matches no list entry becomes -1,
    // as 45 days does.
    const struct {
        const char* name;
        LogSettings settings;
        LogSettingsFields expected;
    } cases[] = {
        {"defaults", Settings(0, 30, 52428800u, 30), {folder, 0, "30", "50", 1}},
        {"under a megabyte", Settings(3, 2, 1000u, 180), {folder, 3, "2", "1", 4}},
        {"whole megabytes only", Settings(1, 50, 3145727u, 10), {folder, 1, "50", "2", 0}},
        {"beyond the ranges", Settings(4, 60, 2097152000u, 45), {folder, -1, "50", "1000", -1}},
        {"below the ranges", Settings(-1, 1, 0u, 0), {folder, -1, "2", "1", -1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogSettingsModel(c.settings).Fields(), c.expected) << c.name;
}

class LogSettingsModelTest : public ::testing::Test {
protected:
    // The configuration has to be in place before the start, since the logger takes its settings
    // from it.
    void StartLogger(const std::string& config) {
        home.WriteConfig(config);
        home.Start();
        ASSERT_TRUE(Logger::Instance().IsEnabled());
    }
    // For an Apply that must not ask anything: a question fails the test and is answered with no.
    static LogSettingsModel::Question NoQuestions() {
        return [](int64_t text) -> bool {
            ADD_FAILURE() << "unexpected question " << text;
            return false;
        };
    }
    // Looks in the configuration file, not in the logger, so a test can tell a stored value from
    // one that is merely in use. A key that is absent gives nullopt.
    std::optional<std::string> Stored(const char* key) const { return home.Stored("LOGGERS", key); }
    std::set<std::string> TraceFiles() const {
        std::set<std::string> names;
        std::error_code ec;
        // With the error code a missing log folder gives an empty set instead of an exception.
        for (const auto& entry : fs::directory_iterator(home.File("log"), ec)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name.starts_with("Trace")) names.insert(name);
        }
        return names;
    }

    test::ToolHome home;
};

TEST_F(LogSettingsModelTest, ApplyHandsTheFieldsToTheLogger) {
    StartLogger("[LOGGERS]\nRACE_LOG_FILTER=0\nOPR_LOG_FILE_EXPIRE=45\n");
    LogSettingsModel model(Logger::Instance().GetSettings());
    LogSettingsFields fields = model.Fields();
    // 45 days is not among the choices, so no entry is selected. Apply has to understand this -1
    // as "leave it", not as a number of days.
    EXPECT_EQ(fields.expiry, -1);
    fields.traceCount = "12";
    fields.traceLengthMb = "7";
    fields.traceType = 2;
    model.SetModified();
    EXPECT_EQ(model.Apply(fields, NoQuestions()), R::kApplied);
    EXPECT_FALSE(model.IsModified());
    const LogSettings applied = Logger::Instance().GetSettings();
    EXPECT_EQ(applied.traceFileCount, 12);
    // The 7 typed as megabytes becomes 7340032 bytes, the number found in the file below.
    EXPECT_EQ(applied.traceFileLength, 7u * 1048576u);
    EXPECT_EQ(applied.traceFilter, 2);
    // No remain time chosen: the stored one stays.
    EXPECT_EQ(applied.oprLogExpireDays, 45);
    EXPECT_EQ(Stored("MAX_TRACE_LOG_FILE_LENGTH"), "7340032");
    EXPECT_EQ(Stored("OPR_LOG_FILE_EXPIRE"), "45");
    EXPECT_EQ(Stored("RACE_LOG_FILTER"), "2");
}

// A count or length the logs cannot work with is refused, not stored.
TEST_F(LogSettingsModelTest, CountsAndLengthsOutsideTheirRangesAreRefused) {
    StartLogger("[LOGGERS]\nMAX_TRACE_LOG_NUM=9\nMAX_TRACE_LOG_FILE_LENGTH=3145728\n");
    // Each row spoils just one of the two fields, so the result shows which check refused it. 1
    // and 51 lie directly outside the counts allowed, 0 and 1001 directly outside the lengths; an
    // empty text and one that is no number are refused like a wrong number.
    const struct {
        const char* count;
        const char* length;
        R result;
    } cases[] = {
        {"", "5", R::kCountOutOfRange},     {"1", "5", R::kCountOutOfRange},
        {"0", "5", R::kCountOutOfRange},    {"51", "5", R::kCountOutOfRange},
        {"x", "5", R::kCountOutOfRange},    {"12", "0", R::kLengthOutOfRange},
        {"12", "", R::kLengthOutOfRange},   {"12", "1001", R::kLengthOutOfRange},
        {"12", "-5", R::kLengthOutOfRange},
    };
    const LogSettings before = Logger::Instance().GetSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("count '") + c.count + "', length '" + c.length + "'");
        LogSettingsModel model(before);
        LogSettingsFields fields = model.Fields();
        fields.traceCount = c.count;
        fields.traceLengthMb = c.length;
        model.SetModified();
        EXPECT_EQ(model.Apply(fields, NoQuestions()), c.result);
        // A refused Apply keeps the modified mark, because the edits are still waiting to be
        // applied.
        EXPECT_TRUE(model.IsModified());
        EXPECT_EQ(Logger::Instance().GetSettings(), before);
        EXPECT_EQ(Stored("MAX_TRACE_LOG_NUM"), "9");
        EXPECT_EQ(Stored("MAX_TRACE_LOG_FILE_LENGTH"), "3145728");
    }
}

// Every value applied is in the file afterwards, the edges of the ranges included.
TEST_F(LogSettingsModelTest, EveryAppliedValueIsStored) {
    StartLogger("[LOGGERS]\n");
    // The first row holds the lowest choice for count, length and expiry, the second the highest.
    // The rows are taken by value because the folder is filled in inside the loop.
    for (LogSettingsFields fields :
         {LogSettingsFields{"", 1, "2", "1", 0}, LogSettingsFields{"", 3, "50", "1000", 4}}) {
        SCOPED_TRACE("count " + fields.traceCount);
        LogSettingsModel model(Logger::Instance().GetSettings());
        fields.logFolder = home.Folder("other-logs-" + fields.traceCount);
        EXPECT_EQ(model.Apply(fields, [](int64_t) { return false; }), R::kApplied);
        const LogSettings applied = Logger::Instance().GetSettings();
        EXPECT_EQ(Stored("LOG_DIR"), fields.logFolder);
        EXPECT_EQ(Stored("MAX_TRACE_LOG_NUM"), fields.traceCount);
        EXPECT_EQ(Stored("MAX_TRACE_LOG_FILE_LENGTH"), std::to_string(applied.traceFileLength));
        // The upper edge gives 1000 * 1048576 = 1048576000 bytes, which fits into 32 bits.
        EXPECT_EQ(applied.traceFileLength,
                  static_cast<uint32_t>(std::stoul(fields.traceLengthMb)) * 1048576u);
        EXPECT_EQ(Stored("RACE_LOG_FILTER"), std::to_string(fields.traceType));
        EXPECT_EQ(Stored("OPR_LOG_FILE_EXPIRE"), std::to_string(applied.oprLogExpireDays));
        LogSettings reloaded;
        // Only the path is handed over, so the other values compared below come from the file or
        // the defaults and not from the logger.
        reloaded.configPath = applied.configPath;
        ASSERT_TRUE(LoadLogSettings(reloaded));
        EXPECT_EQ(reloaded, applied);
    }
}

// Settings that cannot be kept are not taken: the logger goes on as before and says why.
TEST_F(LogSettingsModelTest, SettingsThatCannotBeSavedAreNotApplied) {
    StartLogger("[LOGGERS]\nMAX_TRACE_LOG_NUM=9\n");
    const LogSettings before = Logger::Instance().GetSettings();
    const std::string config = before.configPath;
    // The old file has to go first, as mkfifo fails on a path that exists. The fifo makes saving
    // fail whatever rights the test runs with, which a mode without write permission would not do
    // for root.
    ASSERT_TRUE(fs::remove(config));
    ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0);
    LogSettingsModel model(before);
    LogSettingsFields fields = model.Fields();
    // 12 is a valid count, so the refusal can only come from the saving.
    fields.traceCount = "12";
    EXPECT_EQ(model.Apply(fields, NoQuestions()), R::kNotApplied);
    EXPECT_NE(model.Problem().find(config), std::string::npos) << model.Problem();
    EXPECT_NE(model.Problem().find("not a regular file"), std::string::npos) << model.Problem();
    EXPECT_EQ(Logger::Instance().GetSettings(), before);
    EXPECT_TRUE(Logger::Instance().IsEnabled());
}

// The folder is checked before anything is taken; logging goes on in the old one.
TEST_F(LogSettingsModelTest, UnusableFolderIsNotApplied) {
    StartLogger("[LOGGERS]\n");
    const LogSettings before = Logger::Instance().GetSettings();
    const std::string file = home.File("a-file");
    test::WriteFile(file, "not a folder");
    // A file in place of the folder, a folder below a file, and a folder in /proc, where none can
    // be created.
    for (const std::string& folder : {file, file + "/log", std::string("/proc/pst")}) {
        LogSettingsModel model(before);
        LogSettingsFields fields = model.Fields();
        fields.logFolder = folder;
        EXPECT_EQ(model.Apply(fields, NoQuestions()), R::kNotApplied) << folder;
        EXPECT_NE(model.Problem().find(folder), std::string::npos) << model.Problem();
        EXPECT_EQ(Logger::Instance().GetSettings(), before);
        EXPECT_TRUE(Logger::Instance().IsEnabled());
    }
    // The configuration started without this key, so any value here would come from a refused
    // Apply.
    EXPECT_EQ(Stored("LOG_DIR"), std::nullopt);
}

TEST_F(LogSettingsModelTest, EmptyFolderAppliesNothing) {
    StartLogger("[LOGGERS]\nMAX_TRACE_LOG_NUM=9\n");
    const LogSettings before = Logger::Instance().GetSettings();
    LogSettingsModel model(before);
    LogSettingsFields fields = model.Fields();
    fields.logFolder.clear();
    // 40 is valid on its own, yet it must not be taken over while the folder is empty.
    fields.traceCount = "40";
    model.SetModified();
    EXPECT_EQ(model.Apply(fields, NoQuestions()), R::kFolderEmpty);
    EXPECT_TRUE(model.IsModified());
    EXPECT_EQ(Logger::Instance().GetSettings(), before);
    EXPECT_EQ(Stored("MAX_TRACE_LOG_NUM"), "9");
}

TEST_F(LogSettingsModelTest, TracingSwitchedOnStartsATraceFileWithTheFirstRecord) {
    StartLogger("[LOGGERS]\nRACE_LOG_FILTER=0\n");
    EXPECT_TRUE(TraceFiles().empty());
    LogSettingsModel model(Logger::Instance().GetSettings());
    LogSettingsFields fields = model.Fields();
    fields.traceType = 1;
    model.Apply(fields, NoQuestions());
    // Applying the filter creates no file yet; the file comes with the packet below.
    EXPECT_TRUE(TraceFiles().empty());
    const uint8_t packet[] = {0x4B, 0x01};
    ASSERT_TRUE(Logger::Instance().TraceSend(packet));
    EXPECT_EQ(TraceFiles().size(), 1u);
}

// Old operation logs and surplus trace logs are offered for deletion, one question each.
class LogCleanUpTest : public LogSettingsModelTest,
                       public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(LogCleanUpTest, OneQuestionForEachKindOfLog) {
    const bool deleteOperationLogs = std::get<0>(GetParam());
    const bool deleteTraceLogs = std::get<1>(GetParam());
    // An expiry before today makes today's operation log old.
    StartLogger("[LOGGERS]\nRACE_LOG_FILTER=3\nOPR_LOG_FILE_EXPIRE=-1\n");
    const uint8_t packet[] = {0x4B, 0x01};
    // This packet creates the current trace file. With the two old ones added below there are
    // three, one more than the count of 2 set later.
    ASSERT_TRUE(Logger::Instance().TraceSend(packet));
    for (const char* name : {"Trace20200101000000.log", "Trace20200102000000.log"})
        test::WriteFile(home.File("log") + "/" + name, "x");
    ASSERT_EQ(TraceFiles().size(), 3u);
    LogSettingsModel model(Logger::Instance().GetSettings());
    LogSettingsFields fields = model.Fields();
    // The stored -1 matches no list entry, so Apply leaves it in force and today's operation log
    // stays old.
    EXPECT_EQ(fields.expiry, -1);
    fields.traceCount = "2";
    std::vector<int64_t> asked;
    model.Apply(fields, [&](int64_t text) {
        asked.push_back(text);
        // The callback tells the questions apart by their text number: 22002 is about the
        // operation logs, and the other one gets the answer for the trace logs.
        return text == 22002 ? deleteOperationLogs : deleteTraceLogs;
    });
    // Both questions come in this order for every pair of answers, so a no to the first does not
    // suppress the second.
    EXPECT_EQ(asked, (std::vector<int64_t>{22002, 22003}));
    EXPECT_EQ(TraceFiles().size(), deleteTraceLogs ? 2u : 3u);
    // The surplus file is the one with the oldest time in its name, although it was written after
    // the packet's own file.
    EXPECT_EQ(TraceFiles().count("Trace20200101000000.log"), deleteTraceLogs ? 0u : 1u);
    EXPECT_EQ(TraceFiles().count("Trace20200102000000.log"), 1u);
}

// Combine gives the four pairs of yes and no, which shows that one answer does not affect the
// other kind of log.
INSTANTIATE_TEST_SUITE_P(Answers, LogCleanUpTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

TEST_F(LogSettingsModelTest, NothingToCleanAsksNothing) {
    StartLogger("[LOGGERS]\nRACE_LOG_FILTER=0\n");
    LogSettingsModel model(Logger::Instance().GetSettings());
    int asked = 0;
    // The callback counts its calls and would answer yes, so a needless question shows up in the
    // count.
    model.Apply(model.Fields(), [&](int64_t) { return ++asked > 0; });
    EXPECT_EQ(asked, 0);
}

}  // namespace
}  // namespace pst
