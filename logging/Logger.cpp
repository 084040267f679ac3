#include "logging/Logger.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "logging/CheckedFile.h"
#include "logging/LogCleanup.h"
#include "logging/LogContext.h"
#include "logging/LogFolder.h"
#include "logging/TextTable.h"
#include "logging/ToolConfig.h"

namespace pst {
namespace {

constexpr size_t kDumpBufferSize = 2048;
constexpr size_t kBytesPerLine = 24;
constexpr size_t kBytesPerGroup = 8;
// Large enough that a whole record of a big packet leaves in one write.
constexpr size_t kTraceStreamBuffer = 64 * 1024;
// Names a new trace file may try within one second before it gives up.
constexpr unsigned kTraceNameTries = 1000;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kSendHeader = "Send Data:";
constexpr std::string_view kReceiveHeader = "Receive Data:";

// The two upper-case hexadecimal digits of every byte value.
constexpr auto kHexDigits = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> table{};
    for (size_t v = 0; v < table.size(); ++v) table[v] = {digits[v >> 4], digits[v & 0x0F]};
    return table;
}();

std::mutex g_instanceMutex;
std::unique_ptr<Logger> g_instanceOwner;
std::atomic<Logger*> g_instance{nullptr};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool IsTracing(int filter) { return filter >= kTraceSend && filter <= kTraceBoth; }

bool Traces(int filter, bool send) {
    return filter == kTraceBoth || filter == (send ? kTraceSend : kTraceReceive);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string LocalTimeText(std::time_t time, const char* format) {
    std::tm tm{};
    ::localtime_r(&time, &tm);
    char text[64];
    return std::string(text, std::strftime(text, sizeof text, format, &tm));
}

// Characters of the dump of `count` bytes: two digits and one separator per byte, a second
// character for each line end, the last byte's space or '-' dropped, and the closing CR LF.
uint64_t DumpLength(size_t count) {
    if (count == 0) return 0;
    return 3 * uint64_t{count} + count / kBytesPerLine - (count % kBytesPerLine != 0) +
           kLineEnd.size();
}

// What follows the byte in each column of a dump line; the last column's CR is followed by
// its LF.
constexpr auto kSeparators = [] {
    std::array<char, kBytesPerLine> separators{};
    for (size_t column = 1; column <= kBytesPerLine; ++column)
        separators[column - 1] = column == kBytesPerLine        ? '\r'
                                 : column % kBytesPerGroup == 0 ? ' '
                                                                : '-';
    return separators;
}();

// Writes the dump of `data` through `write` in pieces of at most kDumpBufferSize - 1
// characters, whatever the size of the record.
template <class Write>
bool WriteDump(std::span<const uint8_t> data, SecretRanges secrets, Write&& write) {
    static constexpr std::array<char, 2> kSecretDigits = {'*', '*'};
    constexpr size_t kLineLength = 3 * kBytesPerLine + 1;
    char buffer[kDumpBufferSize];
    size_t used = 0;
    size_t column = 0;
    for (size_t i = 0; i < data.size();) {
        // A whole line without secrets that fits into the buffer goes in one step.
        if (column == 0 && secrets.empty() && data.size() - i >= kBytesPerLine &&
            used + kLineLength <= kDumpBufferSize - 1) {
            char* out = buffer + used;
            for (size_t k = 0; k < kBytesPerLine; ++k) {
                std::memcpy(out + 3 * k, kHexDigits[data[i + k]].data(), 2);
                out[3 * k + 2] = kSeparators[k];
            }
            out[kLineLength - 1] = '\n';
            used += kLineLength;
            i += kBytesPerLine;
            continue;
        }
        const bool lineEnd = column == kBytesPerLine - 1;
        const size_t length = lineEnd ? 4 : 3;  // two digits and the separator
        if (used + length > kDumpBufferSize - 1) {
            if (!write(std::string_view(buffer, used))) return false;
            used = 0;
        }
        const auto& digits =
            (!secrets.empty() && IsSecretByte(secrets, i)) ? kSecretDigits : kHexDigits[data[i]];
        char* out = buffer + used;
        out[0] = digits[0];
        out[1] = digits[1];
        out[2] = kSeparators[column];
        out[3] = '\n';  // kept only after a line's last byte
        used += length;
        column = lineEnd ? 0 : column + 1;
        ++i;
    }
    if (column != 0) --used;  // the separator after the last byte
    return write(std::string_view(buffer, used)) && write(kLineEnd);
}

}  // namespace

std::string_view Logger::TimeStamp::At(std::time_t time) {
    if (time != m_second) {
        std::tm tm{};
        ::localtime_r(&time, &tm);
        m_length = std::strftime(m_text.data(), m_text.size(), m_format, &tm);
        m_second = time;
    }
    return {m_text.data(), m_length};
}

Logger& Logger::Instance() {
    if (Logger* logger = g_instance.load(std::memory_order_acquire)) return *logger;
    std::lock_guard lock(g_instanceMutex);
    if (!g_instanceOwner) {
        g_instanceOwner.reset(new Logger());
        g_instance.store(g_instanceOwner.get(), std::memory_order_release);
    }
    return *g_instanceOwner;
}

void Logger::Release() {
    std::unique_ptr<Logger> logger;
    {
        std::lock_guard lock(g_instanceMutex);
        logger = std::move(g_instanceOwner);
        g_instance.store(nullptr, std::memory_order_release);
    }
    if (logger) logger->Shutdown();
}

Logger::~Logger() = default;

void Logger::Shutdown() {
    std::lock_guard control(m_controlMutex);
    CloseFiles();
    if (FindExpired(kBothLogs)) DeleteExpired(kBothLogs);
    m_enabled = false;
}

bool Logger::Init(const std::string& configPath) {
    std::lock_guard control(m_controlMutex);
    LogSettings settings = GetSettings();
    if (m_enabled && EqualsNoCase(configPath, settings.configPath)) {
        if (!LoadLogSettings(settings)) {
            m_enabled = false;
            SetProblem(ReadCheckedFile(configPath).Problem(configPath));
            return false;
        }
        SetSettings(settings);
        return true;
    }
    if (configPath.empty()) {
        SetProblem("no configuration file");
        return false;
    }
    m_enabled = false;
    CloseFiles();
    settings.configPath = configPath;
    if (!LoadLogSettings(settings)) {
        SetProblem(ReadCheckedFile(configPath).Problem(configPath));
        return false;
    }
    SetSettings(settings);
    return StartLogging();
}

std::string Logger::Problem() const {
    std::lock_guard lock(m_settingsMutex);
    return m_problem;
}

void Logger::SetProblem(std::string problem) {
    std::lock_guard lock(m_settingsMutex);
    m_problem = std::move(problem);
}

LogSettings Logger::GetSettings() const {
    std::lock_guard lock(m_settingsMutex);
    return m_settings;
}

void Logger::SetSettings(const LogSettings& settings) {
    std::lock_guard lock(m_settingsMutex);
    m_settings = settings;
    m_traceFilter = settings.traceFilter;
    m_traceFileLength = settings.TraceFileLimit();
}

bool Logger::IsEnabled() const { return m_enabled; }

// The trace file is opened by the first record, so a run that traces nothing leaves no empty
// file to push real traces out of the kept count.
bool Logger::StartLogging() {
    const LogSettings settings = GetSettings();
    if (std::string problem = PrepareLogFolder(settings.logFolder, settings.Sharing());
        !problem.empty()) {
        SetProblem(std::move(problem));
        return false;
    }
    {
        std::lock_guard lock(m_oprMutex);
        std::string path =
            JoinPath(settings.logFolder, LocalTimeText(std::time(nullptr), "Opr%Y%m%d.log"));
        m_oprFile = OpenAppendFile(path, settings.Sharing());
        if (!m_oprFile) {
            SetProblem(path + ": cannot be opened (" + std::strerror(errno) + ")");
            return false;
        }
        m_oprPath = std::move(path);
    }
    SetProblem({});
    m_enabled = true;
    if (FindExpired(kBothLogs)) DeleteExpired(kBothLogs);
    return true;
}

void Logger::CloseFiles() {
    {
        std::lock_guard lock(m_oprMutex);
        m_oprFile.reset();
        m_oprPath.clear();
    }
    std::lock_guard record(m_recordMutex);
    std::lock_guard file(m_fileMutex);
    m_traceFile.reset();
    m_tracePath.clear();
    m_traceLength = 0;
}

bool Logger::ApplySettings(const LogSettings& settings, std::string* problem) {
    std::lock_guard control(m_controlMutex);
    const LogSettings old = GetSettings();
    const bool folderChanged = !EqualsNoCase(old.logFolder, settings.logFolder);
    // Settings are taken only once they are kept, and a folder only once it can hold the logs.
    std::string refusal = folderChanged ? PrepareLogFolder(settings.logFolder) : std::string();
    if (refusal.empty()) SaveLogSettings(settings, &refusal);
    if (!refusal.empty()) {
        if (problem) *problem = std::move(refusal);
        return false;
    }
    if (folderChanged) {
        m_enabled = false;
        CloseFiles();
        SetSettings(settings);
        if (!StartLogging() && problem) *problem = Problem();
        return m_enabled;
    }
    const bool switchedOn = !IsTracing(old.traceFilter) && IsTracing(settings.traceFilter);
    const bool switchedOff = IsTracing(old.traceFilter) && !IsTracing(settings.traceFilter);
    // Under the record lock no record sees the new filter before its file is ready.
    std::lock_guard record(m_recordMutex);
    SetSettings(settings);
    std::lock_guard file(m_fileMutex);
    // Switched on again, the next record starts a new file.
    if (switchedOff || switchedOn) {
        m_traceFile.reset();
        m_tracePath.clear();
        m_traceLength = 0;
    }
    return true;
}

bool Logger::LogText(std::string_view text) {
    if (!m_enabled) return false;
    if (text.empty()) return true;
    // A line of a thread serving one terminal names it, and goes to its run's log too.
    const auto context = LogContext::Current();
    const std::string label = context ? context->Label() : std::string();
    std::lock_guard lock(m_oprMutex);
    if (!m_oprFile) return true;
    std::FILE* out = m_oprFile.get();
    std::string_view stamp = m_oprStamp.At(std::time(nullptr));
    std::string lines(stamp);
    // Line breaks inside the text end their lines as every other line does.
    for (size_t start = 0; start <= text.size();) {
        size_t lf = std::min(text.find('\n', start), text.size());
        lines += m_linePrefix;
        lines += label;
        lines.append(text.data() + start, lf - start);
        lines += kLineEnd;
        start = lf + 1;
    }
    std::fwrite(lines.data(), 1, lines.size(), out);
    std::fflush(out);
    if (context) context->Copy(lines);
    return true;
}

void Logger::SetLinePrefix(std::string prefix) {
    std::lock_guard lock(m_oprMutex);
    m_linePrefix = std::move(prefix);
}

bool Logger::LogCode(int64_t number) {
    if (!m_enabled) return false;
    std::string text;
    if (!TextTable::Instance().GetText(number, text)) return true;
    return LogText(text);
}

bool Logger::TraceSend(std::span<const uint8_t> data, SecretRanges secrets) {
    return Trace(true, data, secrets);
}

bool Logger::TraceReceive(std::span<const uint8_t> data, SecretRanges secrets) {
    return Trace(false, data, secrets);
}

bool Logger::Trace(bool send, std::span<const uint8_t> data, SecretRanges secrets) {
    std::lock_guard record(m_recordMutex);
    if (!m_enabled) return false;
    if (data.empty() || !Traces(m_traceFilter, send)) return true;

    char header[64];
    const std::string_view direction = send ? kSendHeader : kReceiveHeader;
    const std::string_view stamp = m_traceStamp.At(std::time(nullptr));
    size_t headerLength = 0;
    for (std::string_view part : {direction, stamp, std::string_view("\n")}) {
        std::copy(part.begin(), part.end(), header + headerLength);
        headerLength += part.size();
    }
    if (!StartTraceRecord(headerLength + DumpLength(data.size()))) return false;
    auto piece = [this](std::string_view text) { return WriteTracePiece(text); };
    if (piece(std::string_view(header, headerLength)) && WriteDump(data, secrets, piece)) {
        std::lock_guard file(m_fileMutex);
        if (m_traceFile) std::fflush(m_traceFile.get());
    }
    // The run's own log holds its trace beside its lines.
    if (const auto context = LogContext::Current(); context && context->HasRunLog()) {
        std::string record(header, headerLength);
        WriteDump(data, secrets, [&record](std::string_view text) {
            record += text;
            return true;
        });
        context->Copy(record);
    }
    return true;
}

bool Logger::StartTraceRecord(uint64_t recordLength) {
    std::lock_guard file(m_fileMutex);
    // A record is never split: one longer than the limit gets a file of its own.
    const bool full = m_traceLength > 0 && m_traceFileLength < m_traceLength + recordLength;
    if (m_traceFile && !full) return true;
    if (OpenTraceFile()) return true;
    m_enabled = false;
    SetProblem(JoinPath(GetSettings().logFolder, "Trace...") + ": cannot be created (" +
               std::strerror(errno) + ")");
    return false;
}

bool Logger::WriteTracePiece(std::string_view piece) {
    std::lock_guard file(m_fileMutex);
    if (!m_traceFile) return false;
    std::fwrite(piece.data(), 1, piece.size(), m_traceFile.get());
    m_traceLength += piece.size();
    return true;
}

bool Logger::OpenTraceFile() {
    m_traceFile.reset();
    m_tracePath.clear();
    m_traceLength = 0;
    const char* name = m_failedRun ? "FailedTrace%Y%m%d%H%M%S" : "Trace%Y%m%d%H%M%S";
    std::string stem = JoinPath(GetSettings().logFolder, LocalTimeText(std::time(nullptr), name));
    // A second file within the same second must not overwrite the one just written, nor one
    // that another program sharing the folder has just opened: it takes the next free suffix.
    if (stem == m_lastTraceStem) {
        ++m_traceSerial;
    } else {
        m_lastTraceStem = stem;
        m_traceSerial = 0;
    }
    StdioFile file;
    std::string path;
    for (unsigned tries = 0; tries < kTraceNameTries; ++tries, ++m_traceSerial) {
        char suffix[16] = "";
        if (m_traceSerial != 0) std::snprintf(suffix, sizeof suffix, "_%03u", m_traceSerial);
        path = stem + suffix + ".log";
        file = CreateNewFile(path, GetSettings().Sharing());
        if (file || errno != EEXIST) break;
    }
    if (!file) return false;
    std::setvbuf(file.get(), nullptr, _IOFBF, kTraceStreamBuffer);
    m_traceFile = std::move(file);
    m_tracePath = std::move(path);
    m_runTracePaths.push_back(m_tracePath);
    return true;
}

std::vector<std::string> Logger::KeepTracesOfFailedRun() {
    std::lock_guard record(m_recordMutex);
    std::lock_guard file(m_fileMutex);
    if (m_traceFile) std::fflush(m_traceFile.get());
    m_failedRun = true;
    for (std::string& path : m_runTracePaths) {
        const std::filesystem::path old(path);
        const std::string name = old.filename().string();
        if (name.starts_with(kFailedTracePrefix)) continue;
        const std::string kept = (old.parent_path() / (kFailedTracePrefix + name)).string();
        // Never over a file that is there already.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) != 0)
            continue;
        if (path == m_tracePath) m_tracePath = kept;
        path = kept;
    }
    return m_runTracePaths;
}

bool Logger::FindExpired(int kind) {
    if (!m_enabled || kind < kOperationLogs || kind > kBothLogs) return false;
    const LogSettings settings = GetSettings();
    bool found = false;
    if (kind != kTraceLogs) {
        std::vector<std::string> expired;
        FindExpiredOperationLogs(settings.logFolder, settings.oprLogExpireDays, std::time(nullptr),
                                 expired);
        found = !expired.empty();
        std::lock_guard lock(m_cleanupMutex);
        m_expiredOprLogs = std::move(expired);
    }
    if (kind != kOperationLogs) {
        std::vector<std::string> surplus;
        FindSurplusTraceLogs(settings.logFolder, settings.KeptTraceFiles(), surplus);
        found = found || !surplus.empty();
        std::lock_guard lock(m_cleanupMutex);
        m_surplusTraceLogs = std::move(surplus);
    }
    return found;
}

bool Logger::DeleteExpired(int kind) {
    if (!m_enabled) return false;
    // The files in use stay, as an open file cannot be deleted.
    auto removeAll = [](const std::vector<std::string>& paths, const std::string& inUse) {
        for (const auto& path : paths)
            if (path != inUse) std::remove(path.c_str());
    };
    if (kind == kOperationLogs || kind == kBothLogs) {
        const auto paths = ExpiredOperationLogs();
        std::lock_guard lock(m_oprMutex);
        removeAll(paths, m_oprPath);
    }
    if (kind == kTraceLogs || kind == kBothLogs) {
        const auto paths = SurplusTraceLogs();
        std::lock_guard lock(m_fileMutex);
        removeAll(paths, m_tracePath);
    }
    return true;
}

std::vector<std::string> Logger::ExpiredOperationLogs() const {
    std::lock_guard lock(m_cleanupMutex);
    return m_expiredOprLogs;
}

std::vector<std::string> Logger::SurplusTraceLogs() const {
    std::lock_guard lock(m_cleanupMutex);
    return m_surplusTraceLogs;
}

}  // namespace pst
