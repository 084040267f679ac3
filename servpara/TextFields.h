#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "servpara/EntryRule.h"

namespace pst {

// The texts of a page's edit fields, named by the page's field enumeration (which ends with
// kCount), each held to its entry rule when the user enters it.
template <class Field>
class TextFields {
public:
    static constexpr size_t kCount = static_cast<size_t>(Field::kCount);

    explicit TextFields(const std::array<EntryRule, kCount>& rules) : m_rules(rules) {}

    const std::string& Get(Field field) const { return m_texts.at(Index(field)); }
    const EntryRule& Rule(Field field) const { return m_rules.at(Index(field)); }
    void SetRule(Field field, const EntryRule& rule) { m_rules.at(Index(field)) = rule; }

    // What the user enters: false, and the text unchanged, when the rule refuses it.
    bool Enter(Field field, std::string_view text) {
        auto fitted = FitEntry(Rule(field), text);
        if (!fitted) return false;
        m_texts.at(Index(field)) = std::move(*fitted);
        return true;
    }
    // What the page shows from a record, as it stands.
    void Show(Field field, const std::string& text) { m_texts.at(Index(field)) = text; }

private:
    static size_t Index(Field field) { return static_cast<size_t>(field); }

    std::array<EntryRule, kCount> m_rules;
    std::array<std::string, kCount> m_texts{};
};

}  // namespace pst
