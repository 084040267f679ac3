#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pst {

enum class CharSet : uint8_t {
    kAny,      // every character (file paths)
    kText,     // printable ASCII, ' ' to '~'
    kDecimal,  // '0' to '9'
    kHex,      // '0' to '9', 'a' to 'f', 'A' to 'F'
    kDial,     // '0' to '9', '*' and '#'
};

struct ValueRange {
    int32_t min;
    int32_t max;
};

// What one field accepts. A number field refuses a text above its limit, a plain text field
// cuts it. The empty text is always accepted: it is the field's "nothing entered" state.
struct EntryRule {
    CharSet chars;
    size_t maxLength;
    bool cutLonger = false;
    std::optional<ValueRange> range = std::nullopt;
};

bool IsAllowedChar(const EntryRule& rule, char c);
// A finished value: its characters, its length and, for a number, its range.
bool IsValidEntry(const EntryRule& rule, std::string_view text);
// The text as the field keeps it (cut for a plain text field), or nothing when refused.
std::optional<std::string> FitEntry(const EntryRule& rule, std::string_view text);
// The value of a decimal digit text, 0 when empty; saturates at 2^32 - 1.
uint32_t DecimalOf(std::string_view digits);

// The fields' rules, shared by the pages, the parameter files and the widgets.
namespace entry {
inline constexpr EntryRule kImsiMcc{.chars = CharSet::kDecimal, .maxLength = 3};
inline constexpr EntryRule kImsiMnc{.chars = CharSet::kDecimal, .maxLength = 2};
inline constexpr EntryRule kImsiMsin{.chars = CharSet::kDecimal, .maxLength = 10};
inline constexpr EntryRule kChannel{
    .chars = CharSet::kDecimal, .maxLength = 4, .range = ValueRange{1, 2047}};
inline constexpr EntryRule kAoc{
    .chars = CharSet::kDecimal, .maxLength = 2, .range = ValueRange{0, 15}};
inline constexpr EntryRule kMdn{.chars = CharSet::kDial, .maxLength = 15};
inline constexpr EntryRule kNamName{.chars = CharSet::kText, .maxLength = 12, .cutLonger = true};
inline constexpr EntryRule kSid{
    .chars = CharSet::kDecimal, .maxLength = 5, .range = ValueRange{0, 32767}};
inline constexpr EntryRule kNid{
    .chars = CharSet::kDecimal, .maxLength = 5, .range = ValueRange{0, 65535}};
inline constexpr EntryRule kRetryCount{
    .chars = CharSet::kDecimal, .maxLength = 1, .range = ValueRange{0, 2}};
inline constexpr EntryRule kRraTime{
    .chars = CharSet::kDecimal, .maxLength = 2, .range = ValueRange{0, 63}};
inline constexpr EntryRule kSpi{.chars = CharSet::kHex, .maxLength = 8};
inline constexpr EntryRule kNai{.chars = CharSet::kText, .maxLength = 72, .cutLonger = true};
inline constexpr EntryRule kSharedSecret{
    .chars = CharSet::kText, .maxLength = 16, .cutLonger = true};
inline constexpr EntryRule kAuthText{.chars = CharSet::kText, .maxLength = 127, .cutLonger = true};
inline constexpr EntryRule kSci{
    .chars = CharSet::kDecimal, .maxLength = 1, .range = ValueRange{0, 7}};
inline constexpr EntryRule kDsCode{.chars = CharSet::kDial, .maxLength = 5};
inline constexpr EntryRule kEmergencyNumber{.chars = CharSet::kDial, .maxLength = 6};
inline constexpr EntryRule kAKeyDecimal{.chars = CharSet::kDecimal, .maxLength = 20};
inline constexpr EntryRule kAKeyHex{.chars = CharSet::kHex, .maxLength = 16};
inline constexpr EntryRule kSpc{.chars = CharSet::kDecimal, .maxLength = 6};
inline constexpr EntryRule kPath{.chars = CharSet::kAny, .maxLength = 4096};
}  // namespace entry

}  // namespace pst
