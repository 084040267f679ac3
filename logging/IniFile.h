#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pst {

// Leading decimal integer of a text: optional spaces, an optional sign, then digits; the
// first other character ends the number, no digits give 0. Larger values stop at 2^32 - 1.
int32_t ParseLeadingInt(std::string_view text);

// Reads and writes keys of an INI file with the semantics of the classic profile functions:
// sections and keys compare without regard to case, the first occurrence wins, every read goes
// to the file, and a write keeps every other line and replaces the file atomically.
class IniFile {
public:
    static constexpr std::string_view kNotFound = "This value is not found";
    static constexpr size_t kReadBufferSize = 512;

    IniFile() = default;
    explicit IniFile(std::string path) : m_path(std::move(path)) {}

    // Stores the path; true when the file can be opened for reading.
    bool SetPath(std::string path);
    const std::string& Path() const { return m_path; }

    // The key read with kNotFound as default into a 512-byte buffer; a value that reads as
    // kNotFound (also one stored as that very text) is missing: empty value, false.
    bool ReadString(std::string_view section, std::string_view key, std::string& value) const;
    // Missing key: false and value untouched, so a preset value is the default.
    bool ReadInt(std::string_view section, std::string_view key, int32_t& value) const;
    bool ReadByte(std::string_view section, std::string_view key, uint8_t& value) const;
    // Profile-integer read: the leading integer of the value, or the default when missing.
    int32_t ReadProfileInt(std::string_view section, std::string_view key,
                           int32_t defaultValue) const;
    // Profile-string read: the value cut to bufferSize - 1 bytes, or the default when missing.
    std::string ReadProfileString(std::string_view section, std::string_view key,
                                  std::string_view defaultText, size_t bufferSize) const;

    // False, the file untouched, when the file is there but cannot be read or replaced.
    bool WriteString(std::string_view section, std::string_view key, std::string_view text) const;
    bool WriteInt(std::string_view section, std::string_view key, int32_t value) const;
    bool WriteUInt(std::string_view section, std::string_view key, uint32_t value) const;

    // The raw value of a key as the profile functions see it (trimmed, one pair of quotes
    // removed), or nothing when the file, the section or the key is missing.
    std::optional<std::string> Lookup(std::string_view section, std::string_view key) const;

    // Why the last write failed ("<path>: ..."); empty after a write that succeeded.
    const std::string& WriteProblem() const { return m_writeProblem; }

private:
    std::string m_path;
    mutable std::string m_writeProblem;
};

}  // namespace pst
