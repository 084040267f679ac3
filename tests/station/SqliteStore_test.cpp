#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "station/SqliteStore.h"
#include "support/TempDir.h"

namespace pst::station {
namespace {

RunRecord MakeRun(const std::string& esn, const std::string& started, const std::string& result) {
    RunRecord run;
    run.id = NewRunId();
    run.station = "bench 1";
    run.job = "line 3";
    run.jobHash = std::string(64, 'a');
    run.port = "/dev/ttyUSB0";
    run.esn = esn;
    run.versionBefore = "APP_V1";
    run.versionAfter = "APP_V2";
    run.result = result;
    run.code = result == kResultOk ? 0 : 8;
    run.text = result == kResultOk ? "" : "the line hung up, with a comma, and a \"quote\"";
    run.started = started;
    run.ended = started;
    run.steps = {{"download", result, run.code, run.text}, {"nam", kResultOk, 0, ""}};
    return run;
}

class SqliteStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string path = dir.File("results.db");
};

TEST_F(SqliteStoreTest, RunsComeBackWholeAndFilteredAcrossReopening) {
    const RunRecord a = MakeRun("1234abcd", "2026-01-30T10:00:00Z", kResultOk);
    const RunRecord b = MakeRun("1234abcd", "2026-02-01T09:00:00Z", kResultFailed);
    const RunRecord c = MakeRun("00000042", "2026-02-02T08:00:00Z", kResultCancelled);
    {
        SqliteStore store(path);
        store.Add(c);
        store.Add(a);
        store.Add(b);
    }
    SqliteStore store(path);
    EXPECT_EQ(store.Find({}), (std::vector<RunRecord>{a, b, c}));
    struct Case {
        RunFilter filter;
        std::vector<RunRecord> runs;
    };
    const Case cases[] = {
        {{"2026-02-01", ""}, {b, c}},
        {{"2026-02-01T09:00:01Z", ""}, {c}},
        {{"", "1234abcd"}, {a, b}},
        {{"2026-02-01", "1234abcd"}, {b}},
        {{"2027-01-01", ""}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store.Find(c.filter), c.runs) << c.filter.since << " " << c.filter.esn;
}

TEST_F(SqliteStoreTest, ARunSentTwiceIsKeptOnce) {
    SqliteStore store(path);
    const RunRecord run = MakeRun("1234abcd", "2026-01-30T10:00:00Z", kResultOk);
    store.Add(run);
    store.Add(run);
    EXPECT_EQ(store.Find({}), std::vector<RunRecord>{run});
    store.Remove(run.id);
    EXPECT_TRUE(store.Find({}).empty());
}

TEST_F(SqliteStoreTest, AStoreOfANewerReleaseIsRefused) {
    { SqliteStore store(path); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE schema_version SET version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    try {
        SqliteStore store(path);
        FAIL() << "opened";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("newer release"), std::string::npos) << e.what();
    }
}

TEST_F(SqliteStoreTest, AFolderThatCannotHoldTheFileIsReported) {
    EXPECT_THROW(SqliteStore(dir.File("no/such/folder/results.db")), StoreError);
}

TEST_F(SqliteStoreTest, AServerAddressIsNeverTakenForAFile) {
    for (const char* location : {"postgresql://line/records", "postgres://line/records"})
        EXPECT_THROW(OpenResultsStore(location, dir.Path()), StoreError) << location;
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
}  // namespace pst::station
