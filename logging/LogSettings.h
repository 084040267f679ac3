#pragma once

#include <cstdint>
#include <string>

namespace pst {

// Trace filter values of LOGGERS/RACE_LOG_FILTER.
enum TraceFilter : int { kTraceNone = 0, kTraceSend = 1, kTraceReceive = 2, kTraceBoth = 3 };

struct LogSettings {
    std::string configPath;  // the file that holds the keys
    std::string logFolder;   // LOG_DIR, or program folder + "log"
    int traceFilter = kTraceNone;
    int traceFileCount = 30;
    uint32_t traceFileLength = 52428800;
    int oprLogExpireDays = 30;

    bool operator==(const LogSettings&) const = default;
};

}  // namespace pst
