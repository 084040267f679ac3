/*
 * Converts A-KEY texts to 64-bit values and back, in decimal or hexadecimal. Parsing accepts short
 * texts, while AKeyToWrite insists on the full length and throws an error code otherwise.
 */
#include "servpara/AKeyText.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "servpara/ServParaCodes.h"

namespace pst {

const EntryRule& AKeyRule(AKeyFormat format) {
    return format == AKeyFormat::kHex ? entry::kAKeyHex : entry::kAKeyDecimal;
}

std::optional<uint64_t> ParseAKeyText(std::string_view text, AKeyFormat format) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    const uint64_t base = format == AKeyFormat::kHex ? 16 : 10;
    uint64_t value = 0;
    for (char c : text) {
        if (!IsAllowedChar(AKeyRule(format), c)) return std::nullopt;
        uint64_t digit = (c >= '0' && c <= '9')   ? static_cast<uint64_t>(c - '0')
                         : (c >= 'a' && c <= 'f') ? static_cast<uint64_t>(c - 'a' + 10)
                                                  : static_cast<uint64_t>(c - 'A' + 10);
        // Tests for overflow before multiplying. After 1844674407370955161 a decimal digit 5 still
        // fits, but for 6 the limit drops to 1844674407370955160 and the text is refused.
        if (value > (kMax - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

std::string FormatAKeyText(uint64_t value, AKeyFormat format) {
    // Room for 20 decimal digits and the terminating NUL.
    char text[24];
    if (format == AKeyFormat::kHex)
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    else
        std::snprintf(text, sizeof text, "%020llu", static_cast<unsigned long long>(value));
    return text;
}

uint64_t AKeyToWrite(std::string_view text, AKeyFormat format) {
    if (text.size() != AKeyRule(format).maxLength) throw kErrAKeyLength;
    auto value = ParseAKeyText(text, format);
    if (value) return *value;
    // 20 decimal digits that do not fit 64 bits are refused as such, never wrapped.
    const bool digits = std::all_of(text.begin(), text.end(),
                                    [&](char c) { return IsAllowedChar(AKeyRule(format), c); });
    throw digits ? kErrAKeyTooLarge : kErrAKeyLength;
}

}  // namespace pst
