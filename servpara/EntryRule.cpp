/*
 * Checks field texts against a rule for characters, length and number range. FitEntry cuts where
 * the rule allows it, then relies on IsValidEntry.
 */
#include "servpara/EntryRule.h"

#include <algorithm>
#include <limits>

namespace pst {

bool IsAllowedChar(const EntryRule& rule, char c) {
    bool digit = c >= '0' && c <= '9';
    switch (rule.chars) {
        case CharSet::kAny:
            return true;
        case CharSet::kText:
            return c >= ' ' && c <= '~';
        case CharSet::kDecimal:
            return digit;
        case CharSet::kHex:
            return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        case CharSet::kDial:
            return digit || c == '*' || c == '#';
    }
    return false;
}

bool IsValidEntry(const EntryRule& rule, std::string_view text) {
    if (text.size() > rule.maxLength) return false;
    if (!std::all_of(text.begin(), text.end(), [&](char c) { return IsAllowedChar(rule, c); }))
        return false;
    if (text.empty() || !rule.range) return true;
    // The character check has run, so only digits arrive for the decimal rules. The 64-bit type
    // keeps a saturated 4294967295 from turning negative.
    int64_t value = DecimalOf(text);
    return value >= rule.range->min && value <= rule.range->max;
}

std::optional<std::string> FitEntry(const EntryRule& rule, std::string_view text) {
    // Cutting comes first, so a bad character beyond the limit does not cause a refusal.
    if (rule.cutLonger && text.size() > rule.maxLength) text = text.substr(0, rule.maxLength);
    if (!IsValidEntry(rule, text)) return std::nullopt;
    return std::string(text);
}

uint32_t DecimalOf(std::string_view digits) {
    uint64_t value = 0;
    for (char c : digits) {
        // Clamping at each step keeps the product far below 64-bit overflow, however long the
        // text.
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'),
                                   std::numeric_limits<uint32_t>::max());
    }
    return static_cast<uint32_t>(value);
}

}  // namespace pst
