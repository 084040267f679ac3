/*
 * Checks a SQLite-backed record store against real files in a temporary folder, through the
 * store's own calls and through raw sqlite3 connections that prepare or inspect the same file.
 * Nothing lies at `path` until a test puts it there. Stores live in inner scopes or as temporaries
 * where the file must be closed before a raw connection, a file check or a second store follows.
 * Most refusals are also matched by their text, so rewording those messages breaks tests here.
 */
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
    // Built from `dir`, so it must stay declared after it: members are initialised in order of
    // declaration.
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
    // Comparing the whole list catches a second row as well as a changed field.
    EXPECT_EQ(store.Find({}), std::vector<RunRecord>{run});
    store.Remove(run.id);
    EXPECT_TRUE(store.Find({}).empty());
}

TEST_F(SqliteStoreTest, AStoreOfANewerReleaseIsRefused) {
    { SqliteStore store(path); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Opening the store above has already made this table. 99 lies beyond the 2 that a writer
    // leaves in the upgrade test below.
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

// A link planted where the records would be gets nothing through it, to write or to read, and
// the refusal names the file.
TEST_F(SqliteStoreTest, ALinkInThePlaceOfTheRecordsIsRefusedByName) {
    const std::string target = dir.File("elsewhere.db");
    { SqliteStore other(target); }
    const auto before = std::filesystem::file_size(target);
    std::filesystem::create_symlink(target, path);
    for (const StoreUse use : {StoreUse::kWrite, StoreUse::kRead}) {
        try {
            SqliteStore store(path, use);
            // Unlike FAIL, this does not leave the test, so reading is still tried after writing.
            ADD_FAILURE() << "opened through the link";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(path + ": is a symbolic link"), std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(std::filesystem::file_size(target), before);
    EXPECT_FALSE(std::filesystem::exists(target + "-wal"));
}

// Creates the file if it is missing, as sqlite3_open does. A failed open returns from this helper
// only, and the calling test goes on. The statements are checked with EXPECT so that the
// connection is still closed after an error.
void Sql(const std::string& path, const char* statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Records of the first version are read as they are, and brought up to date by a writer.
TEST_F(SqliteStoreTest, RecordsVersion1AreReadUnchangedAndUpgradedByAWriter) {
    Sql(path,
        "CREATE TABLE schema_version (version INTEGER NOT NULL); "
        "INSERT INTO schema_version VALUES (1); "
        "CREATE TABLE runs (id TEXT PRIMARY KEY, station TEXT NOT NULL, job TEXT NOT NULL, "
        "job_hash TEXT NOT NULL, port TEXT NOT NULL, esn TEXT NOT NULL, version_before TEXT NOT "
        "NULL, version_after TEXT NOT NULL, result TEXT NOT NULL, code BIGINT NOT NULL, text "
        "TEXT NOT NULL, started TEXT NOT NULL, ended TEXT NOT NULL); "
        "CREATE TABLE steps (run_id TEXT NOT NULL REFERENCES runs (id), seq INTEGER NOT NULL, "
        "name TEXT NOT NULL, result TEXT NOT NULL, code BIGINT NOT NULL, text TEXT NOT NULL, "
        "PRIMARY KEY (run_id, seq)); "
        "INSERT INTO runs VALUES ('r1', 'bench', 'line', 'h', '/dev/ttyUSB0', '1234abcd', 'A', "
        "'B', 'ok', 0, '', '2026-01-30T10:00:00Z', '2026-01-30T10:01:00Z'); "
        "INSERT INTO steps VALUES ('r1', 1, 'download', 'ok', 0, '')");
    // The old tables have no columns for the run's last text field and the step's last two, so
    // these are expected to come back empty.
    RunRecord old{"r1",
                  "bench",
                  "line",
                  "h",
                  "/dev/ttyUSB0",
                  "1234abcd",
                  "A",
                  "B",
                  "ok",
                  0,
                  "",
                  "2026-01-30T10:00:00Z",
                  "2026-01-30T10:01:00Z",
                  "",
                  {{"download", "ok", 0, "", "", ""}}};
    // Reads through its own connection, so it sees what is in the file and not what a store
    // remembers. If the query fails the result is empty and matches neither version.
    const auto version = [this] {
        std::string found;
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(
            db, "SELECT version FROM schema_version",
            [](void* to, int, char** values, char**) {
                *static_cast<std::string*>(to) = values[0];
                return 0;
            },
            &found, nullptr);
        sqlite3_close(db);
        return found;
    };
    // The reader is a temporary, closed at the end of this statement. It has to come before the
    // writer, which moves the version from 1 to 2.
    EXPECT_EQ(SqliteStore(path, StoreUse::kRead).Find({}), std::vector<RunRecord>{old});
    EXPECT_EQ(version(), "1");
    SqliteStore store(path);
    EXPECT_EQ(version(), "2");
    EXPECT_EQ(store.Find({}), std::vector<RunRecord>{old});
}

TEST_F(SqliteStoreTest, ARefusedOrMissingStoreIsToldAndAReaderMakesNoFile) {
    {
        SqliteStore reader(path, StoreUse::kRead);
        EXPECT_TRUE(reader.Find({}).empty());
        EXPECT_NE(reader.Remark().find("holds no runs"), std::string::npos);
        EXPECT_THROW(reader.Save(MakeRun("1234abcd", "2026-01-30T10:00:00Z", kResultOk)),
                     StoreError);
    }
    // Looked at once the reader is closed, so a file made at any point of its life would be
    // noticed.
    EXPECT_FALSE(std::filesystem::exists(path));
    Sql(path, "CREATE TABLE runs (id TEXT, unit INTEGER)");
    try {
        SqliteStore store(path);
        FAIL() << "opened";
    } catch (const StoreRefused& e) {
        EXPECT_NE(std::string(e.what()).find("another layout"), std::string::npos) << e.what();
    }
}

TEST_F(SqliteStoreTest, AFolderThatCannotHoldTheFileIsReported) {
    // SQLite can create a missing file but not the folders above it.
    EXPECT_THROW(SqliteStore(dir.File("no/such/folder/results.db")), StoreError);
}

}  // namespace
}  // namespace pst::station
