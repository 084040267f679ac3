#include "station/PgStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "station/QueuedStore.h"
#include "support/TempDir.h"
#include "tests/station/PgServer.h"
#include "tests/station/StoreCases.h"

namespace pst::station {
namespace {

using namespace std::chrono_literals;
using test::MakeRun;

class PgStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = test::StartPgServer();
        ASSERT_TRUE(server);
    }

    std::unique_ptr<test::PgServer> server;
    test::TempDir dir;
    std::string queuePath = dir.File("queue.db");
};

TEST_F(PgStoreTest, RunsComeBackWholeAndFilteredAcrossReconnecting) {
    test::ExpectStoreKeepsRuns([this] { return std::make_unique<PgStore>(server->Location()); });
}

TEST_F(PgStoreTest, RunsFollowTheirStepsAndCutRunsAreMarked) {
    test::ExpectRunsFollowTheirStepsAndCutRunsAreMarked(
        [this] { return std::make_unique<PgStore>(server->Location()); });
}

TEST_F(PgStoreTest, AConnectionLostWithTheServerIsMadeAgain) {
    PgStore store(server->Location());
    const RunRecord a = MakeRun("1234abcd", "2026-01-30T10:00:00Z", kResultOk);
    const RunRecord b = MakeRun("1234abcd", "2026-01-30T11:00:00Z", kResultFailed);
    store.Save(a);
    server->Stop();
    EXPECT_THROW(store.Save(b), StoreError);
    server->Start();
    store.Save(b);
    EXPECT_EQ(store.Find({}), (std::vector<RunRecord>{a, b}));
}

// While the server is down the runs wait in the queue, which survives the program; once it is
// back each arrives once, also one the server took before although its answer was lost.
TEST_F(PgStoreTest, RunsQueuedWhileTheServerIsDownArriveOnceWhenItIsBack) {
    const RunRecord a = MakeRun("1234abcd", "2026-01-30T10:00:00Z", kResultOk);
    const RunRecord b = MakeRun("00000042", "2026-01-30T11:00:00Z", kResultOk);
    const std::string location = server->Location("hunter2");
    server->Stop();
    {
        QueuedStore store(std::make_unique<PgStore>(location), queuePath, ShownLocation(location),
                          20ms);
        store.Save(a);
        store.Save(b);
        EXPECT_FALSE(store.Flush(200ms));
        EXPECT_NE(store.Remark().find("2 runs wait"), std::string::npos) << store.Remark();
        try {
            store.Find({});
            ADD_FAILURE() << "found runs on a stopped server";
        } catch (const StoreError& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
            EXPECT_NE(text.find("pst:***@"), std::string::npos) << text;
            EXPECT_EQ(store.Remark().find("hunter2"), std::string::npos) << store.Remark();
        }
    }
    server->Start();
    PgStore(location).Save(a);
    QueuedStore store(std::make_unique<PgStore>(location), queuePath, ShownLocation(location),
                      20ms);
    ASSERT_TRUE(store.Flush(60s)) << store.Remark();
    EXPECT_EQ(store.Find({}), (std::vector<RunRecord>{a, b}));
    EXPECT_EQ(store.Remark(), "");
    EXPECT_TRUE(SqliteStore(queuePath).Find({}).empty());
}

// A server that will not take the station's runs refuses it every time, so that the start can
// stop before a terminal is touched; a failed check does not leave its connection behind for a
// later write. A server out of reach is no refusal: the queue takes the runs meanwhile.
TEST(PgStoreRefusal, EachRefusalIsToldAndWritesNothing) {
    struct Case {
        const char* what;
        const char* setup;  // run on the server first
        bool wrongPassword;
        const char* told;
    };
    const Case cases[] = {
        {"wrong password", "", true, "refuses the connection"},
        {"foreign runs table", "CREATE TABLE runs (id TEXT, unit INTEGER)", false,
         "another layout"},
        {"newer records",
         "CREATE TABLE schema_version (version INTEGER NOT NULL); "
         "INSERT INTO schema_version VALUES (99)",
         false, "records version 99"},
    };
    const auto server = test::StartPgServer("right");
    ASSERT_TRUE(server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->Sql(
            "DROP TABLE IF EXISTS steps; DROP TABLE IF EXISTS runs; "
            "DROP TABLE IF EXISTS schema_version",
            "right");
        if (*c.setup) server->Sql(c.setup, "right");
        PgStore store(server->Location(c.wrongPassword ? "wrong" : "right"));
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                store.Save(MakeRun("1234abcd", "2026-01-30T10:00:00Z", kResultOk));
                ADD_FAILURE() << "saved, attempt " << attempt;
            } catch (const StoreRefused& e) {
                EXPECT_NE(std::string(e.what()).find(c.told), std::string::npos) << e.what();
                EXPECT_EQ(std::string(e.what()).find("wrong"), std::string::npos) << e.what();
            }
            EXPECT_THROW(store.Check(), StoreRefused);
        }
        // Nothing of the station's was made there.
        server->Sql(
            "DO $$ BEGIN IF to_regclass('steps') IS NOT NULL THEN "
            "RAISE EXCEPTION 'tables made'; END IF; END $$",
            "right");
    }
    server->Stop();
    PgStore away(server->Location("right"));
    try {
        away.Check();
        ADD_FAILURE() << "a stopped server answered";
    } catch (const StoreRefused& e) {
        ADD_FAILURE() << "a stopped server refused: " << e.what();
    } catch (const StoreError&) {
    }
}

// Runs queued for one server go only there: another server's station or report neither gets
// them nor takes them out of the queue.
TEST_F(PgStoreTest, AQueuedRunGoesOnlyToItsServer) {
    const auto other = test::StartPgServer();
    ASSERT_TRUE(other);
    const RunRecord run = MakeRun("1234abcd", "2026-01-30T10:00:00Z", kResultOk);
    const std::string location = server->Location("hunter2");
    server->Stop();
    {
        QueuedStore store(std::make_unique<PgStore>(location), queuePath, ShownLocation(location),
                          20ms);
        store.Save(run);
        EXPECT_EQ(store.Waiting(), 1u);
    }
    {
        QueuedStore elsewhere(std::make_unique<PgStore>(other->Location()), queuePath,
                              ShownLocation(other->Location()), 20ms);
        EXPECT_TRUE(elsewhere.Flush(60s));
        EXPECT_EQ(elsewhere.Waiting(), 0u);
        EXPECT_NE(elsewhere.Remark().find("1 run in"), std::string::npos) << elsewhere.Remark();
        EXPECT_TRUE(elsewhere.Find({}).empty());
    }
    test::TempDir home;
    std::filesystem::copy_file(queuePath, home.File(kServerQueueFile));
    const auto report = OpenResultsStore(other->Location(), home.Path(), StoreUse::kRead);
    EXPECT_TRUE(report->Find({}).empty());
    EXPECT_EQ(report->Remark(), "");
    const auto ownReport = OpenResultsStore(location, home.Path(), StoreUse::kRead);
    EXPECT_NE(ownReport->Remark().find("1 run waits"), std::string::npos) << ownReport->Remark();
    EXPECT_EQ(ownReport->Remark().find("hunter2"), std::string::npos) << ownReport->Remark();

    server->Start();
    QueuedStore store(std::make_unique<PgStore>(location), queuePath, ShownLocation(location),
                      20ms);
    ASSERT_TRUE(store.Flush(60s)) << store.Remark();
    EXPECT_EQ(PgStore(location).Find({}), std::vector<RunRecord>{run});
    EXPECT_TRUE(store.HasOk(run.esn, run.jobHash));
    server->Stop();
    // Sent and out of the queue, the terminal is still known as done while the server is away.
    EXPECT_TRUE(store.HasOk(run.esn, run.jobHash));
    EXPECT_FALSE(store.HasOk("00000042", run.jobHash));
}

// A server's address never becomes the name of a local file: only the queue is made, in the
// home folder.
TEST_F(PgStoreTest, AServerAddressOpensTheServerWithItsQueueInTheHomeFolder) {
    struct Case {
        std::string scheme;
        std::string esn;
    };
    for (const Case& c : {Case{"postgresql://", "00000001"}, Case{"postgres://", "00000002"}}) {
        test::TempDir home;
        const std::string location =
            c.scheme + server->Location().substr(server->Location().find("://") + 3);
        const RunRecord run = MakeRun(c.esn, "2026-01-30T10:00:00Z", kResultOk);
        {
            const auto store = OpenResultsStore(location, home.Path());
            store->Save(run);
        }
        EXPECT_EQ(PgStore(location).Find({"", c.esn, "", "", ""}), std::vector<RunRecord>{run})
            << location;
        for (const auto& entry : std::filesystem::directory_iterator(home.Path()))
            EXPECT_EQ(entry.path().filename().string().rfind(kServerQueueFile, 0), 0u)
                << entry.path();
    }
}

// Not even an address libpq cannot read shows its password in the error.
TEST(PgStore, AnAddressThatCannotBeReadKeepsItsPassword) {
    PgStore store("postgresql://line:se%zzcret@/records?host=/nonexistent");
    try {
        store.Find({});
        FAIL() << "found runs";
    } catch (const StoreError& e) {
        EXPECT_EQ(std::string(e.what()).find("se%zz"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("cret"), std::string::npos) << e.what();
    }
}

TEST(ShownLocation, HidesEveryPassword) {
    struct Case {
        const char* location;
        const char* shown;
    };
    const Case cases[] = {
        {"postgresql://line:s3cret@db.example/records", "postgresql://line:***@db.example/records"},
        {"postgresql://line@db.example/records?password=s3cret&sslmode=require",
         "postgresql://line@db.example/records?password=***&sslmode=require"},
        {"postgres://a:b@/records?host=/run/pg", "postgres://a:***@/records?host=/run/pg"},
        {"postgresql://db.example:5432/records", "postgresql://db.example:5432/records"},
        {"postgresql://line@db.example/x@y", "postgresql://line@db.example/x@y"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShownLocation(c.location), c.shown) << c.location;
}

}  // namespace
}  // namespace pst::station
