#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace pst {

// One argument for SafeFormat: a number or a text.
class FormatArg {
public:
    FormatArg(int v) : m_value(static_cast<int64_t>(v)) {}
    FormatArg(long v) : m_value(static_cast<int64_t>(v)) {}
    FormatArg(long long v) : m_value(static_cast<int64_t>(v)) {}
    FormatArg(unsigned v) : m_value(static_cast<uint64_t>(v)) {}
    FormatArg(unsigned long v) : m_value(static_cast<uint64_t>(v)) {}
    FormatArg(unsigned long long v) : m_value(static_cast<uint64_t>(v)) {}
    FormatArg(std::string_view v) : m_value(v) {}
    FormatArg(const char* v) : m_value(std::string_view(v ? v : "")) {}
    FormatArg(const std::string& v) : m_value(std::string_view(v)) {}

    const std::variant<int64_t, uint64_t, std::string_view>& Value() const { return m_value; }

private:
    std::variant<int64_t, uint64_t, std::string_view> m_value;
};

// Fills a format that may come from a file or from the terminal. Only %s, %d, %i, %u, %x and
// %X, with optional '-' and '0' flags and a width, and %% are conversions; each takes the next
// supplied argument. A conversion without an argument, of the wrong kind, or any other '%'
// sequence is copied as plain text. Widths above 256 are copied as plain text.
std::string SafeFormat(std::string_view format, std::initializer_list<FormatArg> args);

}  // namespace pst
