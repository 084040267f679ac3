#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "station/RunRecord.h"

namespace pst::station {

// A run as the records' JSON object: esn, port, job, result, code, started, ended and the rest.
nlohmann::json RunJson(const RunRecord& run);
// Puts a record's code into the object: a code that carries a terminal's result code is told
// as 311 with "result_code" beside it.
void PutCode(nlohmann::json& object, int64_t code);
// Runs as CSV with a header line, one run a line, its steps in the last column.
std::string RunsCsv(const std::vector<RunRecord>& runs);

// How the runs of one job or one station ended.
struct RunTally {
    std::string name;
    int runs = 0, ok = 0, failed = 0, cancelled = 0, interrupted = 0;
    // The share of runs that ended ok, 0 to 1.
    double Yield() const { return runs ? static_cast<double>(ok) / runs : 0; }
};
// The tallies per job, or per station, by name.
std::vector<RunTally> Summarise(const std::vector<RunRecord>& runs, bool byStation);
// Both, as the report's --summary shows them.
nlohmann::json SummaryJson(const std::vector<RunRecord>& runs);
std::string SummaryTable(const std::vector<RunRecord>& runs);
// Runs as an aligned table for people, with each step that did not end ok below its run.
std::string RunsTable(const std::vector<RunRecord>& runs);
// A --since value: YYYY-MM-DD, optionally with Thh:mm[:ss][Z]; nothing when it is not one.
std::optional<std::string> SinceValue(const std::string& text);

}  // namespace pst::station
