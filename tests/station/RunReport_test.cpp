#include "station/RunReport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "station/SqliteStore.h"
#include "support/CliRun.h"
#include "support/TempDir.h"
#include "tests/station/StoreCases.h"

namespace pst::station {
namespace {

using test::MakeRun;

// Runs of two jobs on two stations, one of each end.
std::vector<RunRecord> Shift() {
    struct Row {
        const char* station;
        const char* job;
        const char* result;
    };
    const Row rows[] = {
        {"bench 1", "line 3", kResultOk},     {"bench 1", "line 3", kResultOk},
        {"bench 1", "line 3", kResultFailed}, {"bench 2", "line 3", kResultCancelled},
        {"bench 2", "line 4", kResultOk},     {"bench 2", "line 4", kResultInterrupted},
    };
    std::vector<RunRecord> runs;
    int minute = 10;
    for (const Row& row : rows) {
        RunRecord run = MakeRun("0000000" + std::to_string(runs.size()),
                                "2026-03-01T10:" + std::to_string(minute++) + ":00Z", row.result);
        run.station = row.station;
        run.job = row.job;
        runs.push_back(run);
    }
    return runs;
}

TEST(RunReport, TheSummaryTalliesEachJobAndStation) {
    struct Expected {
        const char* name;
        int runs, ok, failed, cancelled, interrupted;
    };
    const auto check = [](const std::vector<RunTally>& tallies,
                          const std::vector<Expected>& expected) {
        ASSERT_EQ(tallies.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const Expected& e = expected[i];
            const RunTally& t = tallies[i];
            EXPECT_EQ(t.name, e.name);
            EXPECT_EQ((std::vector<int>{t.runs, t.ok, t.failed, t.cancelled, t.interrupted}),
                      (std::vector<int>{e.runs, e.ok, e.failed, e.cancelled, e.interrupted}))
                << e.name;
            EXPECT_DOUBLE_EQ(t.Yield(), static_cast<double>(e.ok) / e.runs) << e.name;
        }
    };
    const auto runs = Shift();
    check(Summarise(runs, false), {{"line 3", 4, 2, 1, 1, 0}, {"line 4", 2, 1, 0, 0, 1}});
    check(Summarise(runs, true), {{"bench 1", 3, 2, 1, 0, 0}, {"bench 2", 3, 1, 0, 1, 1}});
    EXPECT_NE(SummaryTable(runs).find("line 3: 4, 2, 1, 1, 0, 50.0%"), std::string::npos)
        << SummaryTable(runs);
}

// The CSV carries each run's operator and steps; a text with a comma or quote stays one field.
TEST(RunReport, TheCsvCarriesTheSteps) {
    RunRecord run = MakeRun("1234abcd", "2026-03-01T10:00:00Z", kResultFailed);
    const std::string csv = RunsCsv({run});
    const std::string header = csv.substr(0, csv.find('\n'));
    EXPECT_EQ(header.substr(header.rfind(',') + 1), "steps");
    EXPECT_NE(csv.find(",op 7,download=failed(8);nam=ok\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\"the line hung up, with a comma, and a \"\"quote\"\"\""),
              std::string::npos)
        << csv;
}

// The report's filters and its summary, as the command line gives them, read the file only.
TEST(RunReport, TheCommandFiltersAndSummarises) {
    test::TempDir dir;
    const std::string db = dir.File("results.db");
    {
        SqliteStore store(db);
        for (const auto& run : Shift()) store.Save(run);
    }
    struct Case {
        std::vector<std::string> options;
        size_t runs;
    };
    const Case cases[] = {
        {{"--result", "ok"}, 3},
        {{"--job", "line 4"}, 2},
        {{"--station", "bench 1", "--result", "failed"}, 1},
        {{"--result", "interrupted", "--job", "line 3"}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--home", dir.File("home"), "station", "report",
                                         "--json", "--results",      db};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const test::CliRun run = test::RunCli(args);
        ASSERT_EQ(run.exit, 0) << run.output;
        EXPECT_EQ(nlohmann::json::parse(run.output).size(), c.runs) << c.options.front();
    }
    const test::CliRun summary = test::RunCli(
        {"--home", dir.File("home"), "station", "report", "--summary", "--json", "--results", db});
    ASSERT_EQ(summary.exit, 0) << summary.output;
    const auto json = nlohmann::json::parse(summary.output);
    EXPECT_EQ(json["stations"][1]["name"], "bench 2");
    EXPECT_EQ(json["stations"][1]["interrupted"], 1);
    EXPECT_DOUBLE_EQ(json["jobs"][0]["yield"].get<double>(), 0.5);
    EXPECT_EQ(test::RunCli({"--home", dir.File("home"), "station", "report", "--result", "maybe",
                            "--results", db})
                  .exit,
              2);
}

}  // namespace
}  // namespace pst::station
