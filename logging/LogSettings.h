#pragma once

#include <cstdint>
#include <string>

#include "logging/PrivateFile.h"

namespace pst {

// Trace filter values of LOGGERS/RACE_LOG_FILTER.
enum TraceFilter : int { kTraceNone = 0, kTraceSend = 1, kTraceReceive = 2, kTraceBoth = 3 };

// The smallest trace file count and length the logs work with: below them every record would
// make its own file and the clean-up would delete the trace in use.
inline constexpr int kMinTraceFileCount = 2;
inline constexpr uint32_t kMinTraceFileLength = 1048576;

struct LogSettings {
    std::string configPath;  // the file that holds the keys
    std::string logFolder;   // LOG_DIR, or program folder + "log"
    int traceFilter = kTraceNone;
    int traceFileCount = 30;
    uint32_t traceFileLength = 52428800;
    int oprLogExpireDays = 30;
    bool sharedLogs = false;  // SHARED_LOGS=1: other users may read the logs

    FileSharing Sharing() const {
        return sharedLogs ? FileSharing::kShared : FileSharing::kPrivate;
    }

    bool operator==(const LogSettings&) const = default;

    // What the logger works with: a stored count or length below its minimum counts as the
    // minimum.
    int KeptTraceFiles() const {
        return traceFileCount < kMinTraceFileCount ? kMinTraceFileCount : traceFileCount;
    }
    uint32_t TraceFileLimit() const {
        return traceFileLength < kMinTraceFileLength ? kMinTraceFileLength : traceFileLength;
    }
};

}  // namespace pst
