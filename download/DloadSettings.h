#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logging/IniFile.h"

namespace pst {

// One entry of the download type box: the type number and the name shown.
struct DloadTypeEntry {
    int32_t number = 0;
    std::string name;

    bool operator==(const DloadTypeEntry&) const = default;
};

// The type list value: its first character is the separator and is skipped whatever it is,
// then number and name pairs, each closed by "|"; a pair missing a separator ends the list.
std::vector<DloadTypeEntry> ParseDloadTypes(std::string_view value);
// The file names of a file list value (every second field), unchecked and with repeats.
std::vector<std::string> FileListNames(std::string_view value);

// The download window's reads and writes of [DOWNLOADER]. They follow the window's own
// rules, which differ from DloadConfig::Load: values are read as strings (511 characters at
// most), a missing integer key leaves the caller's value unchanged, and the hidden options
// are shown unless they are "HIDE" in any case.
class DloadSettings {
public:
    // True when the configuration file can be opened.
    bool SetPath(std::string path) { return m_ini.SetPath(std::move(path)); }
    const std::string& Path() const { return m_ini.Path(); }

    bool ReadType(int32_t& type) const;
    bool ReadFilesFolder(std::string& folder) const;
    bool ReadAutoBackup(int32_t& on) const;
    bool ReadAutoClean(int32_t& on) const;
    bool ReadRebuildEfs(int32_t& on) const;
    bool HiddenOptionsShown() const;
    std::vector<DloadTypeEntry> ReadTypes() const;
    // The file names of a type; nothing when its key is missing (an empty value gives an
    // empty list, which is usable).
    std::optional<std::vector<std::string>> ReadFileNames(int32_t type) const;

    bool WriteType(int32_t type) const;
    bool WriteFilesFolder(std::string_view folder) const;
    bool WriteAutoBackup(bool on) const;
    bool WriteAutoClean(bool on) const;
    bool WriteRebuildEfs(bool on) const;

private:
    IniFile m_ini;
};

}  // namespace pst
