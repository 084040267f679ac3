#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace pst {

// The items a read found not active (the terminal holds no value for them), each by its number
// and prefix (the NAM or profile index) with the bytes the read left in the page's record. Such
// an item is not set while its bytes stay as read: the page shows it empty and a write leaves it
// alone, so that only a value typed or loaded for it creates it in the terminal.
class NotActiveItems {
public:
    // What a read of the item found; an active item is forgotten.
    void Read(uint16_t item, std::span<const uint8_t> prefix, bool active,
              std::span<const uint8_t> value);
    bool IsNotSet(uint16_t item, std::span<const uint8_t> prefix,
                  std::span<const uint8_t> value) const;
    // A value was typed or loaded for the item (of the NAM or profile `index`, or of every one):
    // it is set from now on, whatever the value.
    void Give(uint16_t item, std::optional<uint8_t> index = std::nullopt);
    void Clear() { m_items.clear(); }

private:
    using Key = std::pair<uint16_t, std::vector<uint8_t>>;
    std::map<Key, std::vector<uint8_t>> m_items;
};

}  // namespace pst
