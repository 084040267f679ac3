#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logging/IniFile.h"
#include "logging/ReplacementFile.h"
#include "servpara/ChoiceField.h"
#include "servpara/EntryRule.h"

namespace pst {

// The working parameter file in the home folder.
std::string ServParaPath();

// A parameter file above this size is not read, nor rewritten by an export.
inline constexpr size_t kMaxParamFileSize = 1 << 20;

// What an import did: whether the file could be read, the page's keys it holds and the keys
// whose values were refused (both as "SECTION/KEY"); a refused value leaves its field
// unchanged.
struct ImportResult {
    bool opened = false;
    std::vector<std::string> found;
    std::vector<std::string> refused;

    // Whether the file holds a key of the section.
    bool Holds(std::string_view section) const;
};

// Reads the keys of a parameter file, checks each value before use and keeps the refusals.
class ParamReader {
public:
    explicit ParamReader(const std::string& path);

    bool IsOpen() const { return m_open; }
    // The value as it stands (cut to 511 characters), or nothing when the key is missing.
    std::optional<std::string> Text(std::string_view section, std::string_view key);
    // Whether the key is there with a value that is not empty; counts as no read of it.
    bool HoldsValue(std::string_view section, std::string_view key) const;
    // An empty value, for every kind of key, means "keep": it loads nothing.
    // A decimal number 0..max. Anything else is refused.
    std::optional<uint32_t> Number(std::string_view section, std::string_view key, uint32_t max);
    // The value of one of the list's entries; any other value is refused. An empty value loads
    // nothing.
    std::optional<uint32_t> Choice(std::string_view section, std::string_view key,
                                   ChoiceList choices);
    // A text the entry rule accepts; anything else, a text longer than the field included, is
    // refused: a file's value is never cut.
    std::optional<std::string> Entry(std::string_view section, std::string_view key,
                                     const EntryRule& rule);
    void Refuse(std::string_view section, std::string_view key);
    ImportResult TakeResult();

private:
    IniFile m_ini;
    bool m_open = false;
    std::vector<std::string> m_found;
    std::vector<std::string> m_refused;
};

// What a written parameter file holds besides the keys written: every other line of the file
// there (the desktop's export of one tab, ServPara.dat), or nothing (a file of what was read).
enum class ParamFileStart { kKeepOtherKeys, kEmpty };

// Writes keys into a copy of a parameter file and replaces the file with it in one step, so
// that a failed export leaves the file as it was.
class ParamWriter {
public:
    explicit ParamWriter(const std::string& path,
                         ParamFileStart start = ParamFileStart::kKeepOtherKeys);

    void Text(std::string_view section, std::string_view key, std::string_view text);
    void Int(std::string_view section, std::string_view key, int32_t value);
    // The choice's value, or an empty value when no entry is selected (the value it holds has
    // none), which an import loads as nothing.
    void Choice(std::string_view section, std::string_view key, const ChoiceField& choice);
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
