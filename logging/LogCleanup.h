#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace pst {

// When a file was created: its birth time where the file system records one, else its last
// modification time. Nothing when the file cannot be examined.
std::optional<std::time_t> FileCreationTime(const std::string& path);

// Local midnight of the day `days` before the local date of `now`.
std::time_t MidnightDaysBefore(std::time_t now, int days);

// Full paths of the operation logs (files named "Opr...") of the folder created before local
// midnight `expiryDays` days before the date of `now`. False, and nothing found, when the
// folder cannot be listed.
bool FindExpiredOperationLogs(const std::string& folder, int expiryDays, std::time_t now,
                              std::vector<std::string>& expired);

// What a failed run's trace files are named: the ordinary name after this prefix.
inline constexpr const char* kFailedTracePrefix = "Failed";

// Full paths of the trace logs of the folder beyond the `keep` newest names, counted apart for
// ordinary traces ("Trace...") and failed runs' ("FailedTrace..."), so that ordinary runs never
// push out the trace of a failure. False, and nothing found, when the folder cannot be listed.
bool FindSurplusTraceLogs(const std::string& folder, int keep, std::vector<std::string>& surplus);

}  // namespace pst
