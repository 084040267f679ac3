/*
 * Runs the log settings model against a real logger and a real settings file in a temporary home.
 * The model turns the logger's settings into fields for editing, and Apply turns edited fields
 * back. The tests compare three places after an Apply: the result and flag of the model, the
 * settings the running logger holds, and the keys read back from ToolCfg.ini. A refusal must leave
 * the logger and the file as they were. Apart from the plain conversion test, a test has to call
 * StartLogger before it builds a model, because the model is made from the logger's current
 * settings.
 */
#include "logging/LogSettingsModel.h"

#include <sys/stat.h>

#include <QDir>
#include <QTest>
#include <filesystem>
#include <memory>

#include "logging/Logger.h"
#include "logging/ToolConfig.h"
#include "ui/ToolWindowTestSupport.h"
#include "ui/UiTestSupport.h"

// Test data columns and QFETCH carry these two types through Qt's meta type system. The macro
// specialises a Qt template, so it has to stand outside namespace pst and ahead of the first use.
Q_DECLARE_METATYPE(pst::LogSettingsFields)
Q_DECLARE_METATYPE(pst::LogSettingsModel::ApplyResult)

namespace pst {
namespace {

// Length is in bytes and expiry in days, the units of the stored settings; the fields use
// megabytes and a list position instead.
LogSettings Settings(int filter, int count, uint32_t length, int expiry) {
    LogSettings s;
    s.logFolder = "/var/log/pst";
    s.traceFilter = filter;
    s.traceFileCount = count;
    s.traceFileLength = length;
    s.oprLogExpireDays = expiry;
    return s;
}

}  // namespace

// Qt Test calls a _data function once, before the first init of its rows, and then runs init, the
// test and cleanup for each row. So m_home does not exist yet while rows are built, and a row that
// needs a path in the home has to get it in the test body.
class LogSettingsModelTest : public QObject {
    Q_OBJECT

private slots:
    // Only the home is made here. The logger starts later, in StartLogger, since each test wants
    // its own config in place first.
    void init() {
        m_home = std::make_unique<test::TestHome>();
        m_logs = m_home->File(QStringLiteral("log"));
    }
    // The environment was built on the home, so it goes first, while the folder is still there.
    void cleanup() {
        m_environment.reset();
        m_home.reset();
    }

    void SettingsAsFields_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("count");
        QTest::addColumn<uint>("length");
        QTest::addColumn<int>("expiry");
        QTest::addColumn<LogSettingsFields>("expected");
        const std::string folder = "/var/log/pst";
        // The expected fields are folder, trace type, file count, megabytes and expiry position.
        // 52428800 / 1048576 gives "50", and 30 days is position 1 in the expiry list.
        QTest::newRow("defaults") << 0 << 30 << 52428800u << 30
                                  << LogSettingsFields{folder, 0, "30", "50", 1};
        // 1000 bytes is less than one megabyte; the text is raised to "1", the lowest length Apply
        // accepts. 180 days is position 4.
        QTest::newRow("under a megabyte")
            << 3 << 2 << 1000u << 180 << LogSettingsFields{folder, 3, "2", "1", 4};
        // 3145727 is one byte short of 3 * 1048576, so it shows as "2": the division drops the
        // rest and does not round.
        QTest::newRow("whole megabytes only")
            << 1 << 50 << 3145727u << 10 << LogSettingsFields{folder, 1, "50", "2", 0};
        // Numbers are held to the nearest limit: 60 files become "50", and 2000 MB become "1000".
        // Choices have no nearest value, so filter 4 and 45 days give -1, nothing selected.
        QTest::newRow("beyond the ranges")
            << 4 << 60 << 2097152000u << 45 << LogSettingsFields{folder, -1, "50", "1000", -1};
        // The lower limits work the same way: 1 file becomes "2" and 0 bytes become "1", while
        // filter -1 and 0 days select nothing.
        QTest::newRow("below the ranges")
            << -1 << 1 << 0u << 0 << LogSettingsFields{folder, -1, "2", "1", -1};
    }
    void SettingsAsFields() {
        QFETCH(int, filter);
        QFETCH(int, count);
        QFETCH(uint, length);
        QFETCH(int, expiry);
        QFETCH(LogSettingsFields, expected);
        QCOMPARE(LogSettingsModel(Settings(filter, count, length, expiry)).Fields(), expected);
    }

    void ApplyHandsTheFieldsToTheLogger() {
        // 45 days is not among the choices, so the expiry field comes out as -1; the test follows
        // this value through Apply to the file.
        StartLogger("[LOGGERS]\nRACE_LOG_FILTER=0\nOPR_LOG_FILE_EXPIRE=45\n");
        LogSettingsModel model(Logger::Instance().GetSettings());
        LogSettingsFields fields = model.Fields();
        QCOMPARE(fields.expiry, -1);
        fields.traceCount = "12";
        fields.traceLengthMb = "7";
        fields.traceType = 2;
        // Set by hand so that the cleared flag after Apply proves that Apply cleared it.
        model.SetModified();
        QCOMPARE(model.Apply(fields, NoQuestions()), LogSettingsModel::ApplyResult::kApplied);
        QVERIFY(!model.IsModified());
        const LogSettings applied = Logger::Instance().GetSettings();
        QCOMPARE(applied.traceFileCount, 12);
        QCOMPARE(applied.traceFileLength, 7u * 1048576u);
        QCOMPARE(applied.traceFilter, 2);
        // No remain time chosen: the stored one stays.
        QCOMPARE(applied.oprLogExpireDays, 45);
        // The file holds bytes, not megabytes: 7 * 1048576 = 7340032.
        QCOMPARE(Stored("MAX_TRACE_LOG_FILE_LENGTH"), std::optional<std::string>("7340032"));
        QCOMPARE(Stored("OPR_LOG_FILE_EXPIRE"), std::optional<std::string>("45"));
        QCOMPARE(Stored("RACE_LOG_FILTER"), std::optional<std::string>("2"));
    }

    // A count or length the logs cannot work with is refused, not stored.
    void CountsAndLengthsOutsideTheirRangesAreRefused_data() {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("length");
        QTest::addColumn<LogSettingsModel::ApplyResult>("result");
        using R = LogSettingsModel::ApplyResult;
        QTest::newRow("empty count") << ""
                                     << "5" << R::kCountOutOfRange;
        QTest::newRow("count 1") << "1"
                                 << "5" << R::kCountOutOfRange;
        QTest::newRow("count 0") << "0"
                                 << "5" << R::kCountOutOfRange;
        QTest::newRow("count 51") << "51"
                                  << "5" << R::kCountOutOfRange;
        QTest::newRow("count not a number") << "x"
                                            << "5" << R::kCountOutOfRange;
        QTest::newRow("length 0") << "12"
                                  << "0" << R::kLengthOutOfRange;
        QTest::newRow("empty length") << "12"
                                      << "" << R::kLengthOutOfRange;
        QTest::newRow("length 1001") << "12"
                                     << "1001" << R::kLengthOutOfRange;
        QTest::newRow("length with a sign") << "12"
                                            << "-5" << R::kLengthOutOfRange;
    }
    // Each row breaks one field and keeps the other valid, so the result tells which check
    // refused. The valid ranges are 2 to 50 files and 1 to 1000 megabytes.
    void CountsAndLengthsOutsideTheirRangesAreRefused() {
        QFETCH(QString, count);
        QFETCH(QString, length);
        QFETCH(LogSettingsModel::ApplyResult, result);
        // The starting values 9 and 3145728 differ from what the rows try, so a value that slipped
        // through would show in the logger or in the file.
        StartLogger("[LOGGERS]\nMAX_TRACE_LOG_NUM=9\nMAX_TRACE_LOG_FILE_LENGTH=3145728\n");
        const LogSettings before = Logger::Instance().GetSettings();
        LogSettingsModel model(before);
        LogSettingsFields fields = model.Fields();
        fields.traceCount = count.toStdString();
        fields.traceLengthMb = length.toStdString();
        model.SetModified();
        QCOMPARE(model.Apply(fields, NoQuestions()), result);
        // After a refusal the edit still counts as unapplied.
        QVERIFY(model.IsModified());
        QCOMPARE(Logger::Instance().GetSettings(), before);
        QCOMPARE(Stored("MAX_TRACE_LOG_NUM"), std::optional<std::string>("9"));
        QCOMPARE(Stored("MAX_TRACE_LOG_FILE_LENGTH"), std::optional<std::string>("3145728"));
    }

    // Every value applied is in the file afterwards, the edges of the ranges included.
    void EveryAppliedValueIsStored_data() {
        QTest::addColumn<LogSettingsFields>("fields");
        QTest::newRow("smallest") << LogSettingsFields{"", 1, "2", "1", 0};
        QTest::newRow("largest") << LogSettingsFields{"", 3, "50", "1000", 4};
    }
    // The model is never marked as modified here, yet Apply is expected to store the fields: it
    // does not depend on that flag.
    void EveryAppliedValueIsStored() {
        QFETCH(LogSettingsFields, fields);
        StartLogger("[LOGGERS]\n");
        LogSettingsModel model(Logger::Instance().GetSettings());
        // The rows leave the folder empty because the home is made after them. An empty folder
        // would be refused, so a real one is filled in here.
        fields.logFolder = m_home->Folder(QStringLiteral("other-logs")).toStdString();
        // Unlike NoQuestions, this answers no without a warning.
        QCOMPARE(model.Apply(fields, [](int64_t) { return false; }),
                 LogSettingsModel::ApplyResult::kApplied);
        const LogSettings applied = Logger::Instance().GetSettings();
        QCOMPARE(Stored("LOG_DIR"), std::optional<std::string>(fields.logFolder));
        QCOMPARE(Stored("MAX_TRACE_LOG_NUM"), std::optional<std::string>(fields.traceCount));
        QCOMPARE(Stored("MAX_TRACE_LOG_FILE_LENGTH"),
                 std::optional<std::string>(std::to_string(applied.traceFileLength)));
        QCOMPARE(applied.traceFileLength, uint32_t(std::stoul(fields.traceLengthMb)) * 1048576u);
        QCOMPARE(Stored("RACE_LOG_FILTER"),
                 std::optional<std::string>(std::to_string(fields.traceType)));
        QCOMPARE(Stored("OPR_LOG_FILE_EXPIRE"),
                 std::optional<std::string>(std::to_string(applied.oprLogExpireDays)));
        // Reads the file afresh, as a next start would. The path is set first because it tells the
        // loader where to read, and it also takes part in the comparison below.
        LogSettings reloaded;
        reloaded.configPath = applied.configPath;
        QVERIFY(LoadLogSettings(reloaded));
        QCOMPARE(reloaded, applied);
    }

    // Settings that cannot be kept are not taken: the logger goes on as before and says why.
    void SettingsThatCannotBeSavedAreNotApplied() {
        StartLogger("[LOGGERS]\nMAX_TRACE_LOG_NUM=9\n");
        const LogSettings before = Logger::Instance().GetSettings();
        const std::string config = before.configPath;
        QVERIFY(std::filesystem::remove(config));
        // A named pipe takes the place of the config file. The path exists but is no regular file,
        // which makes saving fail even for a root user, whom permission bits would not stop.
        QCOMPARE(::mkfifo(config.c_str(), 0600), 0);
        LogSettingsModel model(before);
        LogSettingsFields fields = model.Fields();
        fields.traceCount = "12";
        QCOMPARE(model.Apply(fields, NoQuestions()), LogSettingsModel::ApplyResult::kNotApplied);
        // The message has to name the path as well as the cause.
        QVERIFY(model.Problem().find(config) != std::string::npos);
        QVERIFY(model.Problem().find("not a regular file") != std::string::npos);
        QCOMPARE(Logger::Instance().GetSettings(), before);
        QVERIFY(Logger::Instance().IsEnabled());
    }

    // The folder is checked before anything is taken; logging goes on in the old one.
    void UnusableFolderIsNotApplied() {
        StartLogger("[LOGGERS]\n");
        const LogSettings before = Logger::Instance().GetSettings();
        const std::string file = m_home->File(QStringLiteral("a-file")).toStdString();
        test::WriteBytes(file, "not a folder");
        // Three ways to fail: the path is itself a file, its parent is a file, or it lies in
        // /proc, where no folder can be made.
        for (const std::string& folder : {file, file + "/log", std::string("/proc/pst")}) {
            // A new model for each folder, so that Problem cannot still hold the text of the turn
            // before.
            LogSettingsModel model(before);
            LogSettingsFields fields = model.Fields();
            fields.logFolder = folder;
            QCOMPARE(model.Apply(fields, NoQuestions()),
                     LogSettingsModel::ApplyResult::kNotApplied);
            QVERIFY2(model.Problem().find(folder) != std::string::npos, model.Problem().c_str());
            QCOMPARE(Logger::Instance().GetSettings(), before);
            QVERIFY(Logger::Instance().IsEnabled());
        }
        // The key was absent at the start and must still be absent, not stored with the old
        // folder.
        QCOMPARE(Stored("LOG_DIR"), std::optional<std::string>());
    }

    void EmptyFolderAppliesNothing() {
        StartLogger("[LOGGERS]\nMAX_TRACE_LOG_NUM=9\n");
        const LogSettings before = Logger::Instance().GetSettings();
        LogSettingsModel model(before);
        LogSettingsFields fields = model.Fields();
        fields.logFolder.clear();
        // 40 is a valid count. It must not be stored on its own when the folder is refused: the
        // fields are taken together or not at all.
        fields.traceCount = "40";
        model.SetModified();
        QCOMPARE(model.Apply(fields, NoQuestions()), LogSettingsModel::ApplyResult::kFolderEmpty);
        QVERIFY(model.IsModified());
        QCOMPARE(Logger::Instance().GetSettings(), before);
        QCOMPARE(Stored("MAX_TRACE_LOG_NUM"), std::optional<std::string>("9"));
    }

    void TracingSwitchedOnStartsATraceFileWithTheFirstRecord() {
        StartLogger("[LOGGERS]\nRACE_LOG_FILTER=0\n");
        QVERIFY(TraceFiles().isEmpty());
        LogSettingsModel model(Logger::Instance().GetSettings());
        LogSettingsFields fields = model.Fields();
        fields.traceType = 1;
        // Applying only changes the filter; the trace file is created by the first record that
        // passes it, here the one sent below.
        model.Apply(fields, NoQuestions());
        QVERIFY(TraceFiles().isEmpty());
        const uint8_t packet[] = {0x4B, 0x01};
        QVERIFY(Logger::Instance().TraceSend(packet));
        QCOMPARE(TraceFiles().size(), 1);
    }

    // Old operation logs and surplus trace logs are offered for deletion, one question each.
    void CleanUpQuestions_data() {
        QTest::addColumn<bool>("deleteOperationLogs");
        QTest::addColumn<bool>("deleteTraceLogs");
        QTest::newRow("both") << true << true;
        QTest::newRow("operation logs only") << true << false;
        QTest::newRow("trace logs only") << false << true;
        QTest::newRow("neither") << false << false;
    }
    // Prepares one old operation log and one trace file too many, then checks that each answer
    // affects its own kind of log.
    void CleanUpQuestions() {
        QFETCH(bool, deleteOperationLogs);
        QFETCH(bool, deleteTraceLogs);
        // An expiry before today makes today's operation log old.
        StartLogger("[LOGGERS]\nRACE_LOG_FILTER=3\nOPR_LOG_FILE_EXPIRE=-1\n");
        const uint8_t packet[] = {0x4B, 0x01};
        QVERIFY(Logger::Instance().TraceSend(packet));
        // The names carry a time stamp, so these two are older than the file TraceSend has just
        // made. That gives three trace files against the limit of 2 set below.
        for (const char* name : {"Trace20200101000000.log", "Trace20200102000000.log"})
            test::WriteBytes(m_logs.toStdString() + "/" + name, "x");
        QCOMPARE(TraceFiles().size(), 3);
        LogSettingsModel model(Logger::Instance().GetSettings());
        LogSettingsFields fields = model.Fields();
        // -1 days matches no choice, so Apply keeps the stored expiry and the operation log stays
        // old enough to be asked about.
        QCOMPARE(fields.expiry, -1);
        fields.traceCount = "2";
        QList<int64_t> asked;
        // Text 22002 asks about operation logs and 22003 about trace logs. Recording the numbers
        // also checks their order and that neither is asked twice.
        model.Apply(fields, [&](int64_t text) {
            asked << text;
            return text == 22002 ? deleteOperationLogs : deleteTraceLogs;
        });
        QCOMPARE(asked, QList<int64_t>({22002, 22003}));
        // With three files and a limit of 2, one is surplus. It is the oldest, of 20200101, that
        // goes; the one of 20200102 stays in every row.
        QCOMPARE(TraceFiles().size(), deleteTraceLogs ? 2 : 3);
        QCOMPARE(TraceFiles().contains("Trace20200101000000.log"), !deleteTraceLogs);
        QVERIFY(TraceFiles().contains("Trace20200102000000.log"));
    }

    void NothingToCleanAsksNothing() {
        StartLogger("[LOGGERS]\nRACE_LOG_FILTER=0\n");
        LogSettingsModel model(Logger::Instance().GetSettings());
        int asked = 0;
        // Counts the calls and would answer yes, though the count is what the test checks.
        model.Apply(model.Fields(), [&](int64_t) { return ++asked > 0; });
        QCOMPARE(asked, 0);
    }

private:
    // The config has to be written before the environment is made, because the logger reads it
    // when it starts.
    void StartLogger(const QByteArray& config) {
        m_home->WriteConfig(config);
        m_environment = std::make_unique<test::TestEnvironment>(*m_home);
        QVERIFY(Logger::Instance().IsEnabled());
    }
    // For tests that expect no question: one that comes anyway is answered with no, so nothing is
    // deleted, and leaves a warning in the test output.
    static LogSettingsModel::Question NoQuestions() {
        return [](int64_t text) -> bool {
            qWarning("unexpected question %lld", static_cast<long long>(text));
            return false;
        };
    }
    // Reads the key from the file, not from the logger, so a value that is only in memory is not
    // taken for a stored one. An absent key gives an empty optional.
    std::optional<std::string> Stored(const char* key) const {
        return test::StoredKey(m_home->File(QStringLiteral("ToolCfg.ini")).toStdString(), "LOGGERS",
                               key);
    }
    // Lists the folder anew on each call; a folder that does not exist gives an empty list.
    QStringList TraceFiles() const {
        return QDir(m_logs).entryList({QStringLiteral("Trace*")}, QDir::Files);
    }

    // Declared before the environment, so the home is also destroyed after it when the members go.
    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<test::TestEnvironment> m_environment;
    QString m_logs;
};

}  // namespace pst

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included below
// it.
QTEST_MAIN(pst::LogSettingsModelTest)
#include "LogSettingsModel_test.moc"
