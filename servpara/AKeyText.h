#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "servpara/EntryRule.h"

namespace pst {

enum class AKeyFormat : uint8_t { kDecimal = 0, kHex = 1 };

// The A-KEY field's rule in a format: 20 decimal or 16 hexadecimal digits at most.
const EntryRule& AKeyRule(AKeyFormat format);
// The value of an A-KEY text of any length in a format; nothing for a character outside the
// format or a decimal value above 18446744073709551615 (never wrapped).
std::optional<uint64_t> ParseAKeyText(std::string_view text, AKeyFormat format);
// 20 decimal digits or 16 lower-case hexadecimal digits, padded with '0' in front.
std::string FormatAKeyText(uint64_t value, AKeyFormat format);
// The A-KEY to write: exactly 20 decimal or 16 hexadecimal digits. Throws 21101 for a decimal
// value above 18446744073709551615, 21100 otherwise.
uint64_t AKeyToWrite(std::string_view text, AKeyFormat format);

}  // namespace pst
