#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "logging/LogSettings.h"

namespace pst {

// Sections and keys of ToolCfg.ini.
namespace cfg {
inline constexpr const char* kPortSet = "PORTSET";
inline constexpr const char* kPortType = "PORT_TYPE";
inline constexpr const char* kComNumber = "COM_NUMBER";
inline constexpr const char* kBaudRate = "BAUDRATE";
inline constexpr const char* kComDevice = "COM_DEVICE";
inline constexpr const char* kLoggers = "LOGGERS";
inline constexpr const char* kLogDir = "LOG_DIR";
inline constexpr const char* kMaxTraceLogFileLength = "MAX_TRACE_LOG_FILE_LENGTH";
inline constexpr const char* kTraceLogFilter = "RACE_LOG_FILTER";
inline constexpr const char* kMaxTraceLogNum = "MAX_TRACE_LOG_NUM";
inline constexpr const char* kOprLogFileExpire = "OPR_LOG_FILE_EXPIRE";
inline constexpr const char* kSharedLogs = "SHARED_LOGS";
inline constexpr const char* kDownloader = "DOWNLOADER";
inline constexpr const char* kVersion = "VERSION";
inline constexpr const char* kSoftVersion = "SoftVersion";
}  // namespace cfg

inline constexpr int kComIndexCount = 9;   // COM1 to COM9
inline constexpr int kBaudIndexCount = 5;  // 115200, 57600, 38400, 19200, 9600

// COM index 0..8 → COM1..COM9; nothing outside that range.
std::optional<int> ComNumberFromIndex(int32_t index);
// Baud index 0..4 → 115200, 57600, 38400, 19200, 9600; nothing outside that range.
std::optional<uint32_t> BaudRateFromIndex(int32_t index);
// The device of COM n: /dev/ttyS{n-1}, below PST_DEV_ROOT when that is set.
std::string ComDevicePath(int comNumber);
// The /dev root, moved by PST_DEV_ROOT for tests; never ends with '/'.
std::string DevRoot();

// [PORTSET] as stored. A missing BAUDRATE reads as index 0 (115200 bit/s).
struct PortSettings {
    int32_t portType = 0;  // 0: data card, else serial port
    int32_t comIndex = 0;
    int32_t baudIndex = 0;
    std::string comDevice;  // COM_DEVICE, overrides the COM index when not empty

    bool IsDataCard() const { return portType == 0; }
    // The device the serial settings select: COM_DEVICE, else the COM index's device;
    // nothing for an index outside 0..8.
    std::optional<std::string> SerialDevice() const;
};

PortSettings ReadPortSettings(const std::string& configPath);
// PORT_TYPE, COM_NUMBER and BAUDRATE in this order, then COM_DEVICE (written empty when
// no device is chosen, so a stale path never outlives a new index). False when the file
// cannot be read or written; `problem` then says why.
bool WritePortSettings(const std::string& configPath, const PortSettings& settings,
                       std::string* problem = nullptr);

// The [LOGGERS] keys; false (settings untouched) when the file cannot be opened.
bool LoadLogSettings(LogSettings& settings);
// False when the file cannot be read or written; `problem` then says why.
bool SaveLogSettings(const LogSettings& settings, std::string* problem = nullptr);

// [VERSION] SoftVersion, empty when missing.
std::string ReadSoftVersion(const std::string& configPath);

}  // namespace pst
