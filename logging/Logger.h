#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logging/LogSettings.h"
#include "logging/SecretRange.h"
#include "logging/StdioFile.h"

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
    // Saves the settings and takes them. False, and nothing changed, when they cannot be saved
    // or the new folder cannot hold the logs; false too when the new folder's logs cannot be
    // opened (logging is then off). `problem` says why.
    bool ApplySettings(const LogSettings& settings, std::string* problem = nullptr);
    bool IsEnabled() const;
    // Why logging is off ("<file or folder>: ..."); empty while it is on.
    std::string Problem() const;

    bool LogText(std::string_view text);
    // Put in front of every operation log line after its time stamp, so that the lines of
    // programs sharing one log can be told apart.
    void SetLinePrefix(std::string prefix);
    bool LogCode(int64_t number);
    // Bytes inside `secrets` are written as "**".
    bool TraceSend(std::span<const uint8_t> data, SecretRanges secrets = {});
    bool TraceReceive(std::span<const uint8_t> data, SecretRanges secrets = {});

    // Keeps this run's traces past the count of ordinary ones: its trace files are renamed
    // "FailedTrace..." (the one open goes on being written) and those it opens later are named
    // so. The files' paths after the change; empty when the run traced nothing.
    std::vector<std::string> KeepTracesOfFailedRun();

    bool FindExpired(int kind);
    bool DeleteExpired(int kind);
    // What the last FindExpired found (full paths).
    std::vector<std::string> ExpiredOperationLogs() const;
    std::vector<std::string> SurplusTraceLogs() const;

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;
    ~Logger();

private:
    // Local time in one strftime format, formatted once per second.
    class TimeStamp {
    public:
        explicit TimeStamp(const char* format) : m_format(format) {}
        std::string_view At(std::time_t time);

    private:
        const char* m_format;
        std::time_t m_second = -1;
        size_t m_length = 0;
        std::array<char, 40> m_text{};
    };

    Logger() = default;
    bool Trace(bool send, std::span<const uint8_t> data, SecretRanges secrets);
    // Makes room for a record of this length: opens the first trace file, or a new one when
    // the record would pass the length limit of a file that holds records already.
    bool StartTraceRecord(uint64_t recordLength);
    // Writes a piece of the record to the trace file under the file lock.
    bool WriteTracePiece(std::string_view piece);
    // Closes the trace file and opens a new one; needs the file lock.
    bool OpenTraceFile();
    bool StartLogging();
    void CloseFiles();
    void Shutdown();
    void SetSettings(const LogSettings& settings);
    void SetProblem(std::string problem);

    // Init, ApplySettings and Release, one at a time.
    std::mutex m_controlMutex;

    mutable std::mutex m_settingsMutex;
    LogSettings m_settings;
    std::string m_problem;
    // Copies of the settings that every trace record reads.
    std::atomic<int> m_traceFilter{kTraceNone};
    std::atomic<uint32_t> m_traceFileLength{0};
    std::atomic<bool> m_enabled{false};

    std::mutex m_oprMutex;  // one operation log line at a time
    std::string m_linePrefix;
    StdioFile m_oprFile;
    std::string m_oprPath;
    TimeStamp m_oprStamp{"[%H:%M:%S] "};

    std::mutex m_recordMutex;  // one trace record at a time
    TimeStamp m_traceStamp{"[%Y-%m-%d %H:%M:%S]"};

    std::mutex m_fileMutex;  // the trace file, taken after the record lock
    StdioFile m_traceFile;
    std::string m_tracePath;
    uint64_t m_traceLength = 0;
    // Files opened within one second share a name stem and get numbered suffixes.
    std::string m_lastTraceStem;
    unsigned m_traceSerial = 0;
    // Every trace file this run opened, and whether they are kept as a failed run's.
    std::vector<std::string> m_runTracePaths;
    bool m_failedRun = false;

    mutable std::mutex m_cleanupMutex;
    std::vector<std::string> m_expiredOprLogs;
    std::vector<std::string> m_surplusTraceLogs;
};

}  // namespace pst
