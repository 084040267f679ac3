#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logging/LogSettings.h"
#include "logging/SecretRange.h"

namespace pst {

// The operation log (one time-stamped line per entry) and the trace log (a hexadecimal dump of
// every packet), with their settings, size roll-over and clean-up. One per process.
class Logger {
public:
    enum Kind : int { kOperationLogs = 0, kTraceLogs = 1, kBothLogs = 2 };

    static Logger& Instance();
    // Closes the files, cleans up, and destroys the object; Instance() makes a new one.
    static void Release();

    bool Init(const std::string& configPath);
    LogSettings GetSettings() const;
    void ApplySettings(const LogSettings& settings);
    bool IsEnabled() const;

    bool LogText(std::string_view text);
    bool LogCode(int64_t number);
    // Bytes inside `secrets` are written as "**".
    bool TraceSend(std::span<const uint8_t> data, SecretRanges secrets = {});
    bool TraceReceive(std::span<const uint8_t> data, SecretRanges secrets = {});

    bool FindExpired(int kind);
    bool DeleteExpired(int kind);
    // What the last FindExpired found (full paths).
    std::vector<std::string> ExpiredOperationLogs() const;
    std::vector<std::string> SurplusTraceLogs() const;

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;
    ~Logger();

private:
    Logger() = default;
    // (members: settings, enabled flag, the two files, the clean-up lists, the record lock and
    // the file lock)
};

}  // namespace pst
