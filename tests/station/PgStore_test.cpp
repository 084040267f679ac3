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
        try {
            server.emplace();
        } catch (const std::exception& e) {
            FAIL() << "cannot start a PostgreSQL server for the test: " << e.what();
        }
    }

    std::optional<test::PgServer> server;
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
        QueuedStore store(std::make_unique<PgStore>(location), queuePath, ShownLocation(location), 20ms);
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
    QueuedStore store(std::make_unique<PgStore>(location), queuePath, ShownLocation(location), 20ms);
    ASSERT_TRUE(store.Flush(60s)) << store.Remark();
    EXPECT_EQ(store.Find({}), (std::vector<RunRecord>{a, b}));
    EXPECT_EQ(store.Remark(), "");
    EXPECT_TRUE(SqliteStore(queuePath).Find({}).empty());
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
        EXPECT_EQ(PgStore(location).Find({"", c.esn, "", "", ""}), std::vector<RunRecord>{run}) << location;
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
