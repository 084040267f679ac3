/*
 * Tracks which entry of a choice list is selected, together with a held value that stands in when
 * no entry matches.
 */
#include "servpara/ChoiceField.h"

namespace pst {

bool ChoiceField::Select(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) return false;
    m_selection = index;
    m_held = m_entries[static_cast<size_t>(index)].value;
    return true;
}

// When several entries carry the value, the first one is selected.
void ChoiceField::Show(uint32_t value) {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].value == value) {
            Select(static_cast<int>(i));
            return;
        }
    }
    m_selection = -1;
    m_held = value;
}

uint32_t ChoiceField::Value() const {
    return m_selection >= 0 ? m_entries[static_cast<size_t>(m_selection)].value : m_held;
}

}  // namespace pst
