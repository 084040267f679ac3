/*
 * Reads and writes the download window's choices in the [DOWNLOADER] section and takes apart its
 * two "|"-separated list values. The read and write methods pass straight through to the ini
 * object, so nothing is cached here and the caller holds the values. ReadTypes and ReadFileNames
 * fetch a raw string and hand it to the parsers, which drop an incomplete tail without reporting
 * it.
 */
#include "download/DloadSettings.h"

#include <algorithm>

#include "download/DloadConfig.h"
#include "download/DloadKeys.h"
#include "logging/ToolConfig.h"

namespace pst {
namespace {

// Folds only the letters A to Z, whatever the locale. The sizes are compared first because
// std::equal reads as many characters from b as a has.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The fields of a "|"-closed list: the texts between consecutive separators, starting after
// the first one; text before the first and after the last separator is not a field.
std::vector<std::string_view> Fields(std::string_view value) {
    std::vector<std::string_view> fields;
    size_t pos = value.find('|');
    while (pos != std::string_view::npos) {
        const size_t next = value.find('|', pos + 1);
        if (next == std::string_view::npos) break;
        fields.push_back(value.substr(pos + 1, next - pos - 1));
        // The separator that closes one field also opens the next: "|1|a.bin|2|b.bin|" gives 1,
        // a.bin, 2 and b.bin. Two separators in a row give an empty field, which keeps the pairs
        // in step.
        pos = next;
    }
    return fields;
}

}  // namespace

std::vector<DloadTypeEntry> ParseDloadTypes(std::string_view value) {
    std::vector<DloadTypeEntry> types;
    if (value.empty()) return types;
    // After this the value must start with a number: "|2|Full|3|App|" becomes "2|Full|3|App|" and
    // gives (2, Full) and (3, App). Without the last "|" only (2, Full) is returned.
    value.remove_prefix(1);
    while (!value.empty()) {
        const size_t numberEnd = value.find('|');
        if (numberEnd == std::string_view::npos) break;
        const size_t nameEnd = value.find('|', numberEnd + 1);
        if (nameEnd == std::string_view::npos) break;
        types.push_back({ParseLeadingInt(value.substr(0, numberEnd)),
                         std::string(value.substr(numberEnd + 1, nameEnd - numberEnd - 1))});
        value.remove_prefix(nameEnd + 1);
    }
    return types;
}

std::vector<std::string> FileListNames(std::string_view value) {
    const std::vector<std::string_view> fields = Fields(value);
    std::vector<std::string> names;
    // Fields alternate between image type and name, so the names sit at the odd indexes. A type at
    // the end with no name after it adds nothing.
    for (size_t i = 1; i < fields.size(); i += 2) names.emplace_back(fields[i]);
    return names;
}

bool DloadSettings::ReadType(int32_t& type) const {
    return m_ini.ReadInt(cfg::kDownloader, cfg::dload::kType, type);
}

bool DloadSettings::ReadFilesFolder(std::string& folder) const {
    return m_ini.ReadString(cfg::kDownloader, cfg::dload::kFilesFolder, folder);
}

bool DloadSettings::ReadAutoBackup(int32_t& on) const {
    return m_ini.ReadInt(cfg::kDownloader, cfg::dload::kAutoBackupRestore, on);
}

bool DloadSettings::ReadAutoClean(int32_t& on) const {
    return m_ini.ReadInt(cfg::kDownloader, cfg::dload::kAutoCleanBackupData, on);
}

bool DloadSettings::ReadRebuildEfs(int32_t& on) const {
    return m_ini.ReadInt(cfg::kDownloader, cfg::dload::kRebuildEfs, on);
}

bool DloadSettings::HiddenOptionsShown() const {
    std::string value;
    m_ini.ReadString(cfg::kDownloader, cfg::dload::kHiddenOpts, value);
    // Only "HIDE" hides the options, so a value that stays empty or is misspelt shows them.
    return !EqualsNoCase(value, cfg::dload::kHiddenOptsHide);
}

std::vector<DloadTypeEntry> DloadSettings::ReadTypes() const {
    std::string value;
    m_ini.ReadString(cfg::kDownloader, cfg::dload::kTypes, value);
    return ParseDloadTypes(value);
}

std::optional<std::vector<std::string>> DloadSettings::ReadFileNames(int32_t type) const {
    std::string value;
    // The key depends on the type, such as DLOAD_FILE_LIST2 for type 2. The nullopt lets the
    // caller tell a type without a list from one whose list is empty.
    if (!m_ini.ReadString(cfg::kDownloader, FileListKey(type), value)) return std::nullopt;
    return FileListNames(value);
}

bool DloadSettings::WriteType(int32_t type) const {
    return m_ini.WriteInt(cfg::kDownloader, cfg::dload::kType, type);
}

bool DloadSettings::WriteFilesFolder(std::string_view folder) const {
    return m_ini.WriteString(cfg::kDownloader, cfg::dload::kFilesFolder, folder);
}

bool DloadSettings::WriteAutoBackup(bool on) const {
    // Stored as 1 or 0, while DloadToolModel takes every value but 0 as on when it reads the key
    // back.
    return m_ini.WriteInt(cfg::kDownloader, cfg::dload::kAutoBackupRestore, on ? 1 : 0);
}

bool DloadSettings::WriteAutoClean(bool on) const {
    return m_ini.WriteInt(cfg::kDownloader, cfg::dload::kAutoCleanBackupData, on ? 1 : 0);
}

bool DloadSettings::WriteRebuildEfs(bool on) const {
    return m_ini.WriteInt(cfg::kDownloader, cfg::dload::kRebuildEfs, on ? 1 : 0);
}

}  // namespace pst
