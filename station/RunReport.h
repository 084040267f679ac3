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
// Runs as CSV with a header line, one run a line (steps left out).
std::string RunsCsv(const std::vector<RunRecord>& runs);
// Runs as an aligned table for people, with each step that did not end ok below its run.
std::string RunsTable(const std::vector<RunRecord>& runs);
// A --since value: YYYY-MM-DD, optionally with Thh:mm[:ss][Z]; nothing when it is not one.
std::optional<std::string> SinceValue(const std::string& text);

}  // namespace pst::station
