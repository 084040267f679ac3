/*
 * Reads and changes single keys of a text file without keeping its content between calls. A read
 * loads the file, splits it into lines, finds the section and then the key, and cleans the value;
 * the typed reads all build on that lookup. A write does the same search, changes or adds one line
 * and replaces the whole file. A process-wide mutex guards file access, so several objects may
 * name the same path.
 */
#include "IniFile.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>
#include <vector>

#include "logging/CheckedFile.h"
#include "logging/ReplacementFile.h"

namespace pst {
namespace {

// One process-wide lock, as the profile functions serialise access to their files.
std::mutex& ProfileMutex() {
    static std::mutex mutex;
    return mutex;
}

// Only A to Z are folded, whatever the locale; bytes of non-ASCII letters must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](unsigned char c) {
                   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c);
               };
               return lower(x) == lower(y);
           });
}

std::string_view Trim(std::string_view s) {
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// A whole file as lines without their line ends. The parsing helpers return views into these
// strings, so changing a line ends the views of it.
struct Document {
    std::vector<std::string> lines;
    std::string lineEnd = "\n";
    bool endsWithNewline = true;
};

Document Split(const std::string& content) {
    Document doc;
    // A single CRLF anywhere makes a later write end every line with CRLF.
    if (content.find("\r\n") != std::string::npos) doc.lineEnd = "\r\n";
    // A UTF-8 byte order mark in front of the first line is not part of it.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    size_t start =
        std::string_view(content).starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (start < content.size()) {
        size_t nl = content.find('\n', start);
        if (nl == std::string::npos) {
            doc.lines.emplace_back(content.substr(start));
            doc.endsWithNewline = false;
            break;
        }
        std::string line = content.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        doc.lines.push_back(std::move(line));
        start = nl + 1;
    }
    return doc;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    // Without a closing bracket the rest of the line is the name; text after the bracket is
    // ignored, so "[ LOG ] x" gives "LOG".
    std::string_view name = t.substr(1, close == std::string_view::npos ? t.size() - 1 : close - 1);
    return Trim(name);
}

bool IsComment(std::string_view line) {
    std::string_view t = Trim(line);
    return !t.empty() && (t.front() == ';' || t.front() == '#');
}

// Splits "key = value"; nothing for lines without '='.
std::optional<std::pair<std::string_view, std::string_view>> KeyValue(std::string_view line) {
    // Tested before looking for '=', so that ";a=1" is not taken for a key named ";a".
    if (IsComment(line)) return std::nullopt;
    // The first '=' divides the line: "a=b=c" is key "a" with value "b=c".
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return std::pair{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

// Expects trimmed text. Quotes go only as a matching pair, and spaces inside them stay; a lone
// quote is kept because of the length test.
std::string ProfileValue(std::string_view raw) {
    size_t nul = raw.find('\0');
    if (nul != std::string_view::npos) raw = raw.substr(0, nul);
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
        raw = raw.substr(1, raw.size() - 2);
    return std::string(raw);
}

// Index range [first, last) of the first section of that name, the header included.
std::optional<std::pair<size_t, size_t>> FindSection(const Document& doc,
                                                     std::string_view section) {
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        auto name = SectionName(doc.lines[i]);
        if (!name || !EqualsNoCase(*name, section)) continue;
        // The section runs to the next header of whatever name, or to the end of the file. A later
        // section with the same name is therefore not searched.
        size_t end = i + 1;
        while (end < doc.lines.size() && !SectionName(doc.lines[end])) ++end;
        return std::pair{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const Document& doc, std::pair<size_t, size_t> range,
                              std::string_view key) {
    for (size_t i = range.first + 1; i < range.second; ++i) {
        auto kv = KeyValue(doc.lines[i]);
        if (kv && EqualsNoCase(kv->first, key)) return i;
    }
    return std::nullopt;
}

// A value or name must stay on its line: anything from a line break on is dropped.
std::string_view OneLine(std::string_view text) {
    size_t brk = text.find_first_of("\r\n");
    return brk == std::string_view::npos ? text : text.substr(0, brk);
}

}  // namespace

int32_t ParseLeadingInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping after each digit keeps the 64-bit value from overflowing however long the text
        // is. "99999999999" stops at 4294967295 and so returns -1, while "-5" passes through
        // 4294967291 and returns -5.
        value = std::min<int64_t>(value, UINT32_MAX);
    }
    // Wraps like a 32-bit profile integer, so "4294967295" reads as -1 and as 4294967295u.
    return static_cast<int32_t>(static_cast<uint32_t>(negative ? -value : value));
}

bool IniFile::SetPath(std::string path) {
    // The path is kept even when the result is false, so a later write can create the file.
    m_path = std::move(path);
    return ReadCheckedFile(m_path).Read();
}

std::optional<std::string> IniFile::Lookup(std::string_view section, std::string_view key) const {
    CheckedFile file;
    {
        // The lock covers the read alone; parsing works on this call's own copy.
        std::lock_guard lock(ProfileMutex());
        file = ReadCheckedFile(m_path);
    }
    if (!file.Read()) return std::nullopt;
    Document doc = Split(file.content);
    auto range = FindSection(doc, section);
    if (!range) return std::nullopt;
    auto line = FindKey(doc, *range, key);
    if (!line) return std::nullopt;
    return ProfileValue(KeyValue(doc.lines[*line])->second);
}

std::string IniFile::ReadProfileString(std::string_view section, std::string_view key,
                                       std::string_view defaultText, size_t bufferSize) const {
    std::string value = Lookup(section, key).value_or(std::string(defaultText));
    // Must come before the subtraction below, which would wrap around for a size of zero.
    if (bufferSize == 0) return {};
    // One byte is left for the terminator of a classic buffer, so 512 allows 511 bytes. A default
    // text is cut as well.
    if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
    return value;
}

bool IniFile::ReadString(std::string_view section, std::string_view key, std::string& value) const {
    std::string text = ReadProfileString(section, key, kNotFound, kReadBufferSize);
    if (text == kNotFound) {
        value.clear();
        return false;
    }
    value = std::move(text);
    return true;
}

bool IniFile::ReadInt(std::string_view section, std::string_view key, int32_t& value) const {
    std::string text;
    // Reading into a local string keeps the caller's number untouched, although ReadString clears
    // its own output for a missing key.
    if (!ReadString(section, key, text)) return false;
    value = ParseLeadingInt(text);
    return true;
}

bool IniFile::ReadByte(std::string_view section, std::string_view key, uint8_t& value) const {
    int32_t v = 0;
    if (!ReadInt(section, key, v)) return false;
    // Only the low eight bits are kept: 256 reads as 0 and -1 as 255.
    value = static_cast<uint8_t>(v & 0xFF);
    return true;
}

int32_t IniFile::ReadProfileInt(std::string_view section, std::string_view key,
                                int32_t defaultValue) const {
    auto raw = Lookup(section, key);
    return raw ? ParseLeadingInt(raw->substr(0, kReadBufferSize - 1)) : defaultValue;
}

bool IniFile::WriteString(std::string_view section, std::string_view key,
                          std::string_view text) const {
    m_writeProblem.clear();
    if (m_path.empty()) return false;
    section = OneLine(section);
    key = OneLine(key);
    text = OneLine(text);
    if (section.empty() || key.empty()) return false;

    // Held from the read to the replacement, so that two threads writing different keys do not
    // undo each other's change. The mutex is not recursive: calling Lookup from here would
    // deadlock.
    std::lock_guard lock(ProfileMutex());
    // Only a file that is not there starts empty: one that cannot be read is never replaced by
    // the one key being written.
    const CheckedFile file = ReadCheckedFile(m_path);
    if (!file.Read() && file.status != CheckedFile::Status::kMissing) {
        m_writeProblem = file.Problem(m_path);
        return false;
    }
    // A missing file has empty content and gives no lines, so the section and key are then
    // appended as its first two.
    Document doc = Split(file.content);
    std::string keyLine = std::string(key) + "=" + std::string(text);
    if (auto range = FindSection(doc, section)) {
        if (auto line = FindKey(doc, *range, key)) {
            std::string_view oldKey = KeyValue(doc.lines[*line])->first;
            // The key keeps the spelling it has in the file, but indentation and spaces around '='
            // go. The right side is built completely before the assignment, which matters because
            // oldKey points into the line being replaced.
            doc.lines[*line] = std::string(oldKey) + "=" + std::string(text);
        } else {
            // Steps back over blank lines so the new key joins the section's last text instead of
            // following the gap. With the header at 0, a key at 1, a blank at 2 and the next
            // header at 3, it goes in at 2.
            size_t insertAt = range->second;
            while (insertAt > range->first + 1 && Trim(doc.lines[insertAt - 1]).empty()) --insertAt;
            doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(insertAt), keyLine);
        }
    } else {
        doc.lines.push_back("[" + std::string(section) + "]");
        doc.lines.push_back(keyLine);
    }
    std::string out;
    for (const auto& line : doc.lines) out += line + doc.lineEnd;
    if (std::string problem; !WriteFileAtomically(m_path, out, FileSharing::kPrivate, &problem)) {
        m_writeProblem = m_path + ": cannot be written (" + problem + ")";
        return false;
    }
    return true;
}

bool IniFile::WriteInt(std::string_view section, std::string_view key, int32_t value) const {
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteUInt(std::string_view section, std::string_view key, uint32_t value) const {
    // A value above 2147483647 comes back negative from ReadInt; casting it to uint32_t restores
    // it.
    return WriteString(section, key, std::to_string(value));
}

}  // namespace pst
