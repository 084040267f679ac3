/*
 * Translates between ToolCfg.ini and the port and log settings the program works with. Port
 * settings are stored as list indexes, which the index functions turn into COM numbers, device
 * paths and baud rates. Reading fills in a default where one is given here, and writing goes key
 * by key until one write fails. No state is kept between calls: each read or write opens its own
 * IniFile on the path it is given.
 */
#include "logging/ToolConfig.h"

#include <array>
#include <cstdlib>

#include "logging/CheckedFile.h"
#include "logging/IniFile.h"

namespace pst {
namespace {

// BAUDRATE in the file is a position in this array, so reordering it would change the meaning of
// configurations already stored.
constexpr std::array<uint32_t, kBaudIndexCount> kBaudRates = {115200, 57600, 38400, 19200, 9600};

// Keeps the final '/', so a file name can be appended directly: "/opt/t/a.ini" gives "/opt/t/". A
// bare file name gives an empty folder.
std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::optional<int> ComNumberFromIndex(int32_t index) {
    if (index < 0 || index >= kComIndexCount) return std::nullopt;
    return index + 1;
}

std::optional<uint32_t> BaudRateFromIndex(int32_t index) {
    if (index < 0 || index >= kBaudIndexCount) return std::nullopt;
    return kBaudRates[static_cast<size_t>(index)];
}

std::string DevRoot() {
    const char* root = std::getenv("PST_DEV_ROOT");
    // An empty variable counts as unset. The loop then strips trailing slashes, so "/tmp/dev//"
    // becomes "/tmp/dev".
    std::string r = (root && *root) ? root : "/dev";
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return r;
}

// Does no range check; SerialDevice() passes only the numbers 1 to 9 that ComNumberFromIndex()
// lets through.
std::string ComDevicePath(int comNumber) {
    return DevRoot() + "/ttyS" + std::to_string(comNumber - 1);
}

std::optional<std::string> PortSettings::SerialDevice() const {
    // A named device wins before the index is looked at, so it works even with an index out of
    // range.
    if (!comDevice.empty()) return comDevice;
    auto com = ComNumberFromIndex(comIndex);
    if (!com) return std::nullopt;
    return ComDevicePath(*com);
}

PortSettings ReadPortSettings(const std::string& configPath) {
    IniFile ini;
    ini.SetPath(configPath);
    PortSettings s;
    ini.ReadInt(cfg::kPortSet, cfg::kPortType, s.portType);
    // For a data card the serial keys are not read: both indexes stay 0 and comDevice stays empty,
    // whatever the file holds.
    if (s.IsDataCard()) return s;
    ini.ReadInt(cfg::kPortSet, cfg::kComNumber, s.comIndex);
    ini.ReadInt(cfg::kPortSet, cfg::kBaudRate, s.baudIndex);
    ini.ReadString(cfg::kPortSet, cfg::kComDevice, s.comDevice);
    return s;
}

bool WritePortSettings(const std::string& configPath, const PortSettings& settings,
                       std::string* problem) {
    IniFile ini(configPath);
    // The first write that fails stops the rest, so its reason is the one told.
    const bool ok = ini.WriteInt(cfg::kPortSet, cfg::kPortType, settings.portType) &&
                    ini.WriteInt(cfg::kPortSet, cfg::kComNumber, settings.comIndex) &&
                    ini.WriteInt(cfg::kPortSet, cfg::kBaudRate, settings.baudIndex) &&
                    ini.WriteString(cfg::kPortSet, cfg::kComDevice, settings.comDevice);
    if (!ok && problem) *problem = ini.WriteProblem();
    return ok;
}

bool LoadLogSettings(LogSettings& settings) {
    IniFile ini;
    // Tested before the first assignment, which is what leaves the settings untouched on failure.
    if (!ini.SetPath(settings.configPath)) return false;
    std::string folder;
    ini.ReadString(cfg::kLoggers, cfg::kLogDir, folder);
    // A relative folder belongs to the home folder, wherever the program was started from.
    if (folder.empty()) folder = "log";
    // front() needs a non-empty text, which the default above guarantees. With the configuration
    // in "/opt/t/", "log" becomes "/opt/t/log".
    settings.logFolder = folder.front() == '/' ? folder : FolderOf(settings.configPath) + folder;
    // The default 52428800 is 50 * 1024 * 1024.
    settings.traceFileLength = static_cast<uint32_t>(
        ini.ReadProfileInt(cfg::kLoggers, cfg::kMaxTraceLogFileLength, 52428800));
    settings.traceFilter = ini.ReadProfileInt(cfg::kLoggers, cfg::kTraceLogFilter, 0);
    settings.traceFileCount = ini.ReadProfileInt(cfg::kLoggers, cfg::kMaxTraceLogNum, 30);
    settings.oprLogExpireDays = ini.ReadProfileInt(cfg::kLoggers, cfg::kOprLogFileExpire, 30);
    settings.sharedLogs = ini.ReadProfileInt(cfg::kLoggers, cfg::kSharedLogs, 0) != 0;
    return true;
}

bool SaveLogSettings(const LogSettings& settings, std::string* problem) {
    IniFile ini;
    if (!ini.SetPath(settings.configPath)) {
        // The result of SetPath gives no reason, so the file is read once more to get one for the
        // caller.
        if (problem) *problem = ReadCheckedFile(settings.configPath).Problem(settings.configPath);
        return false;
    }
    // The first write that fails stops the rest, so its reason is the one told.
    const bool ok =
        ini.WriteString(cfg::kLoggers, cfg::kLogDir, settings.logFolder) &&
        ini.WriteUInt(cfg::kLoggers, cfg::kMaxTraceLogFileLength, settings.traceFileLength) &&
        ini.WriteUInt(cfg::kLoggers, cfg::kTraceLogFilter,
                      static_cast<uint32_t>(settings.traceFilter)) &&
        ini.WriteUInt(cfg::kLoggers, cfg::kMaxTraceLogNum,
                      static_cast<uint32_t>(settings.traceFileCount)) &&
        ini.WriteUInt(cfg::kLoggers, cfg::kOprLogFileExpire,
                      static_cast<uint32_t>(settings.oprLogExpireDays));
    if (!ok && problem) *problem = ini.WriteProblem();
    return ok;
}

std::string ReadSoftVersion(const std::string& configPath) {
    IniFile ini(configPath);
    std::string version;
    ini.ReadString(cfg::kVersion, cfg::kSoftVersion, version);
    return version;
}

}  // namespace pst
