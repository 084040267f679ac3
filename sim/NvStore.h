#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace pst::sim {

inline constexpr size_t kNvDataSize = 128;
using NvData = std::array<uint8_t, kNvDataSize>;

// NV status codes as the terminal reports them.
enum NvStatus : uint16_t {
    kNvDone = 0,
    kNvNotActive = 5,     // the item holds no value
    kNvBadParameter = 6,  // the item or its index is not valid
    kNvReadOnly = 7,
};

// The terminal's NV items. Items that exist once per NAM or per MIP profile keep one value per
// index, the index being the first data byte; every other item keeps one value. An item the
// terminal does not hold is not active: it is read as holding no value and a write keeps nothing.
class NvStore {
public:
    // Item number and index (-1 for an item without copies).
    using Key = std::pair<uint16_t, int>;

    // Whether the terminal holds the item at all.
    static bool Models(uint16_t item);
    // How many copies an item has, or none when it has a single value.
    static std::optional<uint8_t> CopyCount(uint16_t item);

    // Fills `data` with the stored value (the index byte stays as asked) and returns the status.
    uint16_t Read(uint16_t item, NvData& data) const;
    uint16_t Write(uint16_t item, const NvData& data);

    void SetReadOnly(uint16_t item) { m_readOnly.insert(item); }
    bool IsReadOnly(uint16_t item) const { return m_readOnly.count(item) != 0; }
    const std::set<uint16_t>& ReadOnlyItems() const { return m_readOnly; }

    // For loading a stored state: false when the terminal does not hold the item or the key does
    // not fit it.
    bool Put(Key key, const NvData& data);
    const std::map<Key, NvData>& Items() const { return m_items; }
    // Forgets every value; which items are read-only stays.
    void ClearValues() { m_items.clear(); }
    void ReplaceValues(std::map<Key, NvData> items) { m_items = std::move(items); }

    bool operator==(const NvStore&) const = default;

private:
    static std::optional<Key> KeyOf(uint16_t item, const NvData& data);

    std::map<Key, NvData> m_items;
    std::set<uint16_t> m_readOnly;
};

}  // namespace pst::sim
