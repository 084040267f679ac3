#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pst::station {

// Results of a run and of its steps, as the records spell them.
inline constexpr const char* kResultOk = "ok";
inline constexpr const char* kResultFailed = "failed";
inline constexpr const char* kResultCancelled = "cancelled";

struct StepRecord {
    std::string name;  // download, nam, mip, others, prl, verify
    std::string result;
    int64_t code = 0;
    std::string text;
    bool operator==(const StepRecord&) const = default;
};

// One job on one terminal, from its start to its end.
struct RunRecord {
    std::string id;  // unique across stations, so that a record resent is stored once
    std::string station;
    std::string job;
    std::string jobHash;
    std::string port;
    std::string esn;  // 8 hex digits; empty when the terminal never told it
    std::string versionBefore;
    std::string versionAfter;
    std::string result;
    int64_t code = 0;
    std::string text;
    std::string started;  // UTC, ISO 8601 ("2026-01-31T12:00:00Z")
    std::string ended;
    std::vector<StepRecord> steps;
    bool operator==(const RunRecord&) const = default;
};

// Which runs a report shows: those started on or after `since` (a date or time in the
// records' form), of one ESN; empty fields do not filter.
struct RunFilter {
    std::string since;
    std::string esn;
};

// A fresh record id: 128 random bits in hex.
std::string NewRunId();
// Now, in the records' form.
std::string UtcNow();

}  // namespace pst::station
