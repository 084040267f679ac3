#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pst::station {

// Results of a run and of its steps, as the records spell them.
inline constexpr const char* kResultOk = "ok";
inline constexpr const char* kResultFailed = "failed";
inline constexpr const char* kResultCancelled = "cancelled";
// A run or step under way; a run found so at the next start was cut and is marked interrupted.
inline constexpr const char* kResultRunning = "running";
inline constexpr const char* kResultInterrupted = "interrupted";

// The station's own codes in the records.
inline constexpr int64_t kCodeReadBackDiffers = 25090;
inline constexpr int64_t kCodeInterrupted = 25091;  // the station ended inside the run
inline constexpr int64_t kCodeNotRecorded = 25092;  // the run could not be stored: not begun
inline constexpr int64_t kCodeRestarted = 25094;    // the terminal restarted on its own inside

struct StepRecord {
    std::string name;  // download, nam, mip, others, prl, verify
    std::string result;
    int64_t code = 0;
    std::string text;
    std::string started;  // UTC, as RunRecord's
    std::string ended;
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
    std::string operatorId;  // who ran the station; empty when not given
    std::vector<StepRecord> steps;
    bool operator==(const RunRecord&) const = default;
};

// Which runs a report shows: those started on or after `since` (a date or time in the
// records' form), of one ESN, result, job and station; empty fields do not filter.
struct RunFilter {
    std::string since;
    std::string esn;
    std::string result;
    std::string job;
    std::string station;
};

// A fresh record id: 128 random bits in hex.
std::string NewRunId();
// Now, in the records' form.
std::string UtcNow();

}  // namespace pst::station
