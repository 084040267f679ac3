#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "station/ResultsStore.h"

namespace pst::test {

using station::RunRecord;

inline RunRecord MakeRun(const std::string& esn, const std::string& started,
                         const std::string& result) {
    RunRecord run;
    run.id = station::NewRunId();
    run.station = "bench 1";
    run.job = "line 3";
    run.jobHash = std::string(64, 'a');
    run.port = "/dev/ttyUSB0";
    run.esn = esn;
    run.versionBefore = "APP_V1";
    run.versionAfter = "APP_V2";
    run.result = result;
    run.code = result == station::kResultOk ? 0 : 8;
    run.text =
        result == station::kResultOk ? "" : "the line hung up, with a comma, and a \"quote\"";
    run.started = started;
    run.ended = started;
    run.steps = {{"download", result, run.code, run.text}, {"nam", station::kResultOk, 0, ""}};
    return run;
}

// What every backend keeps: runs come back whole, oldest first, through each filter, in a store
// opened again; a run added twice is kept once.
inline void ExpectStoreKeepsRuns(
    const std::function<std::unique_ptr<station::ResultsStore>()>& open) {
    const RunRecord a = MakeRun("1234abcd", "2026-01-30T10:00:00Z", station::kResultOk);
    const RunRecord b = MakeRun("1234abcd", "2026-02-01T09:00:00Z", station::kResultFailed);
    const RunRecord c = MakeRun("00000042", "2026-02-02T08:00:00Z", station::kResultCancelled);
    {
        const auto store = open();
        store->Add(c);
        store->Add(a);
        store->Add(b);
        store->Add(a);
    }
    const auto store = open();
    EXPECT_EQ(store->Find({}), (std::vector<RunRecord>{a, b, c}));
    struct Case {
        station::RunFilter filter;
        std::vector<RunRecord> runs;
    };
    const Case cases[] = {
        {{"2026-02-01", ""}, {b, c}}, {{"2026-02-01T09:00:01Z", ""}, {c}},
        {{"", "1234abcd"}, {a, b}},   {{"2026-02-01", "1234abcd"}, {b}},
        {{"2027-01-01", ""}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store->Find(c.filter), c.runs) << c.filter.since << " " << c.filter.esn;
}

}  // namespace pst::test
