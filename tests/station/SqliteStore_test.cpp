#include "station/SqliteStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "support/TempDir.h"
#include "tests/station/StoreCases.h"

namespace pst::station {
namespace {

using test::MakeRun;

class SqliteStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string path = dir.File("results.db");
};

TEST_F(SqliteStoreTest, RunsComeBackWholeAndFilteredAcrossReopening) {
    test::ExpectStoreKeepsRuns([this] { return std::make_unique<SqliteStore>(path); });
}

TEST_F(SqliteStoreTest, RunsFollowTheirStepsAndCutRunsAreMarked) {
    test::ExpectRunsFollowTheirStepsAndCutRunsAreMarked(
        [this] { return std::make_unique<SqliteStore>(path); });
}

TEST_F(SqliteStoreTest, ARunSentTwiceIsKeptOnce) {
    SqliteStore store(path);
    const RunRecord run = MakeRun("1234abcd", "2026-01-30T10:00:00Z", kResultOk);
    store.Save(run);
    store.Save(run);
    EXPECT_EQ(store.Find({}), std::vector<RunRecord>{run});
    store.Remove(run.id);
    EXPECT_TRUE(store.Find({}).empty());
}

TEST_F(SqliteStoreTest, AStoreOfANewerReleaseIsRefused) {
    { SqliteStore store(path); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE schema_version SET version = 99", nullptr, nullptr, nullptr),
              SQLITE_OK);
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

}  // namespace
}  // namespace pst::station
