#include "sim/NvStore.h"

#include <algorithm>

namespace pst::sim {
namespace {

constexpr uint8_t kNamCount = 2;
constexpr uint8_t kMipProfileCount = 6;

// Items kept per NAM, as real terminals keep them: the NAM parameters, the A-key with its shared
// secret data and their checksums, the directory numbers and the NAM's preferences.
constexpr uint16_t kNamItems[] = {10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,
                                  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,
                                  32,  33,  34,  35,  36,  37,  38,  39,  43,  176, 177,
                                  178, 215, 259, 260, 262, 263, 264, 265, 266, 285, 442};
// Items kept per Mobile IP profile.
constexpr uint16_t kMipProfileItems[] = {465, 466};
// Items with one value: the slot cycle index, the current NAM, the Mobile IP settings, the
// radio and authentication settings, the DS code, the emergency numbers and the MRU table.
constexpr uint16_t kSingleItems[] = {5,   40,  179, 459, 460, 461, 462, 463,  464,  495,  546, 562,
                                     564, 714, 818, 906, 910, 930, 945, 1018, 1192, 1194, 4204};

template <size_t N>
bool Holds(const uint16_t (&items)[N], uint16_t item) {
    return std::find(std::begin(items), std::end(items), item) != std::end(items);
}

}  // namespace

bool NvStore::Models(uint16_t item) {
    return Holds(kNamItems, item) || Holds(kMipProfileItems, item) || Holds(kSingleItems, item);
}

std::optional<uint8_t> NvStore::CopyCount(uint16_t item) {
    if (Holds(kNamItems, item)) return kNamCount;
    if (Holds(kMipProfileItems, item)) return kMipProfileCount;
    return std::nullopt;
}

std::optional<NvStore::Key> NvStore::KeyOf(uint16_t item, const NvData& data) {
    const auto copies = CopyCount(item);
    if (!copies) return Key{item, -1};
    if (data[0] >= *copies) return std::nullopt;
    return Key{item, data[0]};
}

uint16_t NvStore::Read(uint16_t item, NvData& data) const {
    if (!Models(item)) return kNvNotActive;
    const auto key = KeyOf(item, data);
    if (!key) return kNvBadParameter;
    const auto it = m_items.find(*key);
    if (it == m_items.end()) return kNvNotActive;
    data = it->second;
    return kNvDone;
}

uint16_t NvStore::Write(uint16_t item, const NvData& data) {
    if (!Models(item)) return kNvNotActive;
    const auto key = KeyOf(item, data);
    if (!key) return kNvBadParameter;
    if (IsReadOnly(item)) return kNvReadOnly;
    m_items[*key] = data;
    return kNvDone;
}

bool NvStore::Put(Key key, const NvData& data) {
    if (!Models(key.first)) return false;
    const auto copies = CopyCount(key.first);
    if (copies ? (key.second < 0 || key.second >= *copies || data[0] != key.second)
               : key.second != -1)
        return false;
    m_items[key] = data;
    return true;
}

}  // namespace pst::sim
