/*
 * Remembers, per item and prefix, the bytes an inactive read left, and treats the item as unset
 * while the caller's bytes still equal them. Read adds or drops entries, IsNotSet compares, and
 * Give drops them even when the bytes are equal.
 */
#include "servpara/NotActiveItems.h"

#include <algorithm>

namespace pst {

void NotActiveItems::Read(uint16_t item, std::span<const uint8_t> prefix, bool active,
                          std::span<const uint8_t> value) {
    Key key{item, {prefix.begin(), prefix.end()}};
    if (active)
        m_items.erase(key);
    else
        m_items[std::move(key)].assign(value.begin(), value.end());
}

bool NotActiveItems::IsNotSet(uint16_t item, std::span<const uint8_t> prefix,
                              std::span<const uint8_t> value) const {
    const auto it = m_items.find({item, {prefix.begin(), prefix.end()}});
    // A value of another length also counts as changed.
    return it != m_items.end() &&
           std::equal(value.begin(), value.end(), it->second.begin(), it->second.end());
}

void NotActiveItems::Give(uint16_t item, std::optional<uint8_t> index) {
    std::erase_if(m_items, [&](const auto& entry) {
        const Key& key = entry.first;
        // Without an index, entries under every prefix go; with one, entries without a prefix
        // stay.
        return key.first == item &&
               (!index || (!key.second.empty() && key.second.front() == *index));
    });
}

}  // namespace pst
