/*
 * Checks to hold a ResultsStore backend to, called with a function that opens its store. Each
 * check writes through one store, lets it go out of scope and reads through a second one, so what
 * it compares has to outlive the object that saved it. The function therefore has to lead to the
 * same storage on both calls, empty at first, because the checks compare the whole content.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "station/ResultsStore.h"

namespace pst::test {

using station::RunRecord;

// Each call asks for a new id, so a run is saved again by passing the same object, not by a second
// call.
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
    // Anything but ok gets code 8 and the text, also a cancelled or a running run.
    run.code = result == station::kResultOk ? 0 : 8;
    run.text =
        result == station::kResultOk ? "" : "the line hung up, with a comma, and a \"quote\"";
    run.started = started;
    run.ended = started;
    run.operatorId = "op 7";
    run.steps = {{"download", result, run.code, run.text, started, started},
                 {"nam", station::kResultOk, 0, "", started, started}};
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
        // Saved as c, a, b and a again, while a, b, c is expected: the order comes from the start
        // times, not from the saving.
        const auto store = open();
        store->Save(c);
        store->Save(a);
        store->Save(b);
        store->Save(a);
    }
    const auto store = open();
    EXPECT_EQ(store->Find({}), (std::vector<RunRecord>{a, b, c}));
    struct Case {
        station::RunFilter filter;
        std::vector<RunRecord> runs;
    };
    // The date alone lets in b, which starts at 09:00 that day; one second past its start leaves
    // only c.
    const Case cases[] = {
        {{"2026-02-01", "", "", "", ""}, {b, c}}, {{"2026-02-01T09:00:01Z", "", "", "", ""}, {c}},
        {{"", "1234abcd", "", "", ""}, {a, b}},   {{"2026-02-01", "1234abcd", "", "", ""}, {b}},
        {{"2027-01-01", "", "", "", ""}, {}},     {{"", "", station::kResultFailed, "", ""}, {b}},
        {{"", "", "", "line 3", ""}, {a, b, c}},  {{"", "", "", "line 4", ""}, {}},
        {{"", "", "", "", "bench 2"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store->Find(c.filter), c.runs)
            << c.filter.since << " " << c.filter.esn << " " << c.filter.result;
    // The later failed run b does not undo the ok of a; another job hash or a cancelled run does
    // not count.
    EXPECT_TRUE(store->HasOk("1234abcd", a.jobHash));
    EXPECT_FALSE(store->HasOk("1234abcd", std::string(64, 'b')));
    EXPECT_FALSE(store->HasOk("00000042", c.jobHash));
}

// A run saved at each step is one record that follows it; the next start marks the runs its
// station left running as interrupted, and those of other stations not.
inline void ExpectRunsFollowTheirStepsAndCutRunsAreMarked(
    const std::function<std::unique_ptr<station::ResultsStore>()>& open) {
    RunRecord cut = MakeRun("00000001", "2026-03-01T10:00:00Z", station::kResultRunning);
    cut.steps = {{"download", station::kResultOk, 0, "", cut.started, cut.started},
                 {"nam", station::kResultRunning, 0, "", cut.started, ""}};
    RunRecord other = MakeRun("00000002", "2026-03-01T10:30:00Z", station::kResultRunning);
    other.station = "bench 2";
    other.steps.resize(1);
    RunRecord followed = MakeRun("00000004", "2026-03-01T09:00:00Z", station::kResultRunning);
    {
        const auto store = open();
        for (const RunRecord* run : {&cut, &other}) store->Save(*run);
        // Saved with one running step, then under the same id with two finished ones, which have
        // to replace it.
        followed.steps.resize(1);
        store->Save(followed);
        followed.steps = MakeRun("", "2026-03-01T09:00:00Z", station::kResultOk).steps;
        followed.result = station::kResultOk;
        store->Save(followed);
    }
    const auto store = open();
    // Only cut is counted: followed is of bench 1 too but already ok, and other is running at
    // bench 2.
    EXPECT_EQ(store->MarkInterrupted("bench 1", "2026-03-01T11:00:05Z"), 1u);
    const auto runs = store->Find({});
    // By start time: followed at 09:00, cut at 10:00, other at 10:30.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], followed);
    const RunRecord& marked = runs[1];
    EXPECT_EQ(marked.id, cut.id);
    EXPECT_EQ(marked.result, station::kResultInterrupted);
    EXPECT_EQ(marked.code, station::kCodeInterrupted);
    EXPECT_EQ(marked.ended, "2026-03-01T11:00:05Z");
    EXPECT_NE(marked.text.find("2026-03-01T11:00:05Z"), std::string::npos) << marked.text;
    ASSERT_EQ(marked.steps.size(), 2u);
    EXPECT_EQ(marked.steps[0], cut.steps[0]);
    EXPECT_EQ(marked.steps[1].result, station::kResultInterrupted);
    EXPECT_EQ(runs[2], other);
}

}  // namespace pst::test
