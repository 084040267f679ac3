#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logging/IniFile.h"
#include "servpara/EntryRule.h"
#include "servpara/ReplacementFile.h"

namespace pst {

// The working parameter file in the home folder.
std::string ServParaPath();

// A parameter file above this size is not read, nor rewritten by an export.
inline constexpr size_t kMaxParamFileSize = 1 << 20;

// What an import did: whether the file could be read, and the keys whose values were refused
// (as "SECTION/KEY"); a refused value leaves its field unchanged.
struct ImportResult {
    bool opened = false;
    std::vector<std::string> refused;
};

// Reads the keys of a parameter file, checks each value before use and keeps the refusals.
class ParamReader {
public:
    explicit ParamReader(const std::string& path);

    bool IsOpen() const { return m_open; }
    // The value as it stands (cut to 511 characters), or nothing when the key is missing.
    std::optional<std::string> Text(std::string_view section, std::string_view key) const;
    // A decimal number 0..max; an empty value reads as 0. Anything else is refused.
    std::optional<uint32_t> Number(std::string_view section, std::string_view key, uint32_t max);
    // A text the entry rule accepts, cut when the rule cuts; anything else is refused.
    std::optional<std::string> Entry(std::string_view section, std::string_view key,
                                     const EntryRule& rule);
    void Refuse(std::string_view section, std::string_view key);
    ImportResult TakeResult();

private:
    IniFile m_ini;
    bool m_open = false;
    std::vector<std::string> m_refused;
};

// Writes keys into a copy of a parameter file and replaces the file with it in one step, so
// that a failed export leaves the file as it was. Every other line of the file is kept.
class ParamWriter {
public:
    explicit ParamWriter(const std::string& path);

    void Text(std::string_view section, std::string_view key, std::string_view text);
    void Int(std::string_view section, std::string_view key, int32_t value);
    void UInt(std::string_view section, std::string_view key, uint32_t value);
    // False when the file could not be copied or a key could not be written.
    bool Commit();

private:
    std::optional<ReplacementFile> m_file;
    IniFile m_ini;
    bool m_ok = false;
};

// A list value: "|" followed by each item and "|".
std::string ListValue(std::span<const std::string> items);
// The items of a list value: the pieces after the first "|" that a "|" closes.
std::vector<std::string> ListItems(std::string_view value);

}  // namespace pst
