#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pst {

struct ChoiceEntry {
    std::string_view text;
    uint32_t value;  // what a record stores for the entry
};

using ChoiceList = std::span<const ChoiceEntry>;

// The selection of one choice list. A value that no entry carries is kept as it was shown, so
// that collecting a list without a selection stores that value back unchanged.
class ChoiceField {
public:
    explicit ChoiceField(ChoiceList entries) : m_entries(entries) {}

    ChoiceList Entries() const { return m_entries; }
    // -1 when no entry is selected.
    int Selection() const { return m_selection; }
    // The user's pick; false, and nothing changes, for an index that names no entry.
    bool Select(int index);
    // A value without an entry shows no selection.
    void Show(uint32_t value);
    // No selection; the value stays for a collect.
    void Unselect() {
        m_held = Value();
        m_selection = -1;
    }
    // The selected entry's value, or the value last shown when no entry is selected.
    uint32_t Value() const;

private:
    ChoiceList m_entries;
    int m_selection = -1;
    uint32_t m_held = 0;
};

}  // namespace pst
