/*
 * Reads and writes parameter files made of sections and keys. On the reading side the typed
 * lookups go through Text, which notes each key it finds; they then check the value and note a
 * refusal, and TakeResult hands over both lists at the end. On the writing side a working copy is
 * edited under one success flag: the first failure turns the later calls into no-ops, and only
 * Commit puts the copy in place of the file. The list functions at the end turn several strings
 * into one value and back.
 */
#include "servpara/ParamFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "logging/AppFolder.h"
#include "logging/CheckedFile.h"

namespace pst {
namespace {

bool IsReadableParamFile(const std::string& path) {
    return ReadCheckedFile(path, kMaxParamFileSize).Read();
}

// A value that the reader would trim or unquote is written in quotes, so it reads back as is.
std::string QuotedIfNeeded(std::string_view text) {
    if (text.empty()) return {};
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    // Two characters are needed for a pair, so a lone quote mark is written as it is. Text that is
    // already in quotes gets a second pair around it, because the reader takes off one.
    bool quoted = text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
                  text.back() == text.front();
    if (quoted || isSpace(text.front()) || isSpace(text.back()))
        return "\"" + std::string(text) + "\"";
    return std::string(text);
}

// Digits only: a sign or a blank gives nothing. An empty text would come out as 0, so the callers
// sort it out first.
std::optional<uint32_t> DecimalNumber(std::string_view text, uint32_t max) {
    // Ten digits are enough for 4294967295, and even 9999999999 fits the 64-bit sum, so it cannot
    // overflow before it is compared with max. Leading zeros count towards the ten.
    if (text.size() > 10 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > max) return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::string SectionKey(std::string_view section, std::string_view key) {
    return std::string(section) + "/" + std::string(key);
}

}  // namespace

std::string ServParaPath() { return ProgramFolder() + "ServPara.dat"; }

// The file is checked as a whole before the INI reader is pointed at it. If any step fails, m_open
// stays false and the lookups find nothing.
ParamReader::ParamReader(const std::string& path)
    : m_ini(path), m_open(!path.empty() && IsReadableParamFile(path) && m_ini.SetPath(path)) {}

// Looks at the keys that were asked for and found, not at the file itself. The slash in the prefix
// keeps "NAM_0" from matching a section such as "NAM_01".
bool ImportResult::Holds(std::string_view section) const {
    const std::string prefix = std::string(section) + "/";
    return std::any_of(found.begin(), found.end(),
                       [&](const std::string& key) { return key.starts_with(prefix); });
}

std::optional<std::string> ParamReader::Text(std::string_view section, std::string_view key) {
    std::string value;
    if (!m_open || !m_ini.ReadString(section, key, value)) return std::nullopt;
    // Noted before any check, so a key with an empty or refused value also counts as found.
    m_found.push_back(SectionKey(section, key));
    return value;
}

bool ParamReader::HoldsValue(std::string_view section, std::string_view key) const {
    std::string value;
    return m_open && m_ini.ReadString(section, key, value) && !value.empty();
}

std::optional<uint32_t> ParamReader::Number(std::string_view section, std::string_view key,
                                            uint32_t max) {
    auto text = Text(section, key);
    if (!text || text->empty()) return std::nullopt;
    auto value = DecimalNumber(*text, max);
    // The empty result is returned as well, so a refused number looks to the caller like a missing
    // one; only the list of refusals tells them apart. With a max of 1, "2" ends up here.
    if (!value) Refuse(section, key);
    return value;
}

std::optional<uint32_t> ParamReader::Choice(std::string_view section, std::string_view key,
                                            ChoiceList choices) {
    auto text = Text(section, key);
    // An empty value is what an export writes for a value without an entry: nothing to load.
    if (!text || text->empty()) return std::nullopt;
    // The limit is just the 32-bit range, since the list decides which numbers count.
    auto value = DecimalNumber(*text, 0xFFFFFFFF);
    if (!value || std::none_of(choices.begin(), choices.end(),
                               [&](const ChoiceEntry& entry) { return entry.value == *value; })) {
        Refuse(section, key);
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> ParamReader::Entry(std::string_view section, std::string_view key,
                                              const EntryRule& rule) {
    auto text = Text(section, key);
    if (!text || text->empty()) return std::nullopt;
    if (!IsValidEntry(rule, *text)) {
        Refuse(section, key);
        return std::nullopt;
    }
    return text;
}

void ParamReader::Refuse(std::string_view section, std::string_view key) {
    std::string name = SectionKey(section, key);
    // Compares with the last refusal only: a key refused twice in a row is listed once, but again
    // if another came between.
    if (m_refused.empty() || m_refused.back() != name) m_refused.push_back(std::move(name));
}

// Moves both lists out of the reader, so it belongs after the last lookup.
ImportResult ParamReader::TakeResult() {
    return ImportResult{m_open, std::move(m_found), std::move(m_refused)};
}

ParamWriter::ParamWriter(const std::string& path, ParamFileStart start) {
    CheckedFile existing;
    if (!path.empty() && start == ParamFileStart::kKeepOtherKeys) {
        existing = ReadCheckedFile(path, kMaxParamFileSize);
        // A missing file is fine and starts the copy empty. One that is there but cannot be read,
        // or is too large, ends here with m_ok false; going on would replace it and lose its other
        // keys.
        if (!existing.Read() && existing.status != CheckedFile::Status::kMissing) return;
    }
    m_file.emplace(path, existing.content);
    if (!m_file->IsReady()) return;
    // Points at the working copy, not at the target, which stays unchanged until Commit.
    m_ini = IniFile(m_file->Path());
    m_ok = true;
}

void ParamWriter::Text(std::string_view section, std::string_view key, std::string_view text) {
    m_ok = m_ok && m_ini.WriteString(section, key, QuotedIfNeeded(text));
}

void ParamWriter::Int(std::string_view section, std::string_view key, int32_t value) {
    m_ok = m_ok && m_ini.WriteInt(section, key, value);
}

void ParamWriter::Choice(std::string_view section, std::string_view key,
                         const ChoiceField& choice) {
    if (choice.Selection() < 0)
        Text(section, key, "");
    else
        Int(section, key, static_cast<int32_t>(choice.Value()));
}

void ParamWriter::UInt(std::string_view section, std::string_view key, uint32_t value) {
    m_ok = m_ok && m_ini.WriteUInt(section, key, value);
}

// The order matters: m_file can be empty when m_ok is false, and is then not touched.
bool ParamWriter::Commit() { return m_ok && m_file->Commit(); }

// No items give "|", while "a" and "b" give "|a|b|". An item must not hold a "|" itself, as
// ListItems would split it there.
std::string ListValue(std::span<const std::string> items) {
    std::string value = "|";
    for (const auto& item : items) value += item + "|";
    return value;
}

std::vector<std::string> ListItems(std::string_view value) {
    std::vector<std::string> items;
    size_t start = value.find('|');
    if (start == std::string_view::npos) return items;
    // The bar that closes one item opens the next. In "|a|b|" the bars at 0 and 2 enclose "a",
    // those at 2 and 4 "b". In "|a|b" the last piece has no closing bar and is dropped, and "||"
    // gives one empty item.
    for (size_t end = value.find('|', start + 1); end != std::string_view::npos;
         start = end, end = value.find('|', start + 1)) {
        items.emplace_back(value.substr(start + 1, end - start - 1));
    }
    return items;
}

}  // namespace pst
