#include "sim/NvStore.h"

#include <algorithm>

namespace pst::sim {
namespace {

// Items kept per NAM: the NAM parameters and the A-key with its shared secret data.
constexpr uint16_t kNamItems[] = {10, 20, 21,  25,  27,  29,  32,  33,  34,  35,  36,
                                  37, 43, 176, 177, 215, 259, 262, 263, 264, 265, 285};
// Items kept per Mobile IP profile.
constexpr uint16_t kMipProfileItems[] = {465, 466};
constexpr uint8_t kNamCount = 2;
constexpr uint8_t kMipProfileCount = 6;

}  // namespace

std::optional<uint8_t> NvStore::CopyCount(uint16_t item) {
    if (std::find(std::begin(kNamItems), std::end(kNamItems), item) != std::end(kNamItems))
        return kNamCount;
    if (std::find(std::begin(kMipProfileItems), std::end(kMipProfileItems), item) !=
        std::end(kMipProfileItems))
        return kMipProfileCount;
    return std::nullopt;
}

std::optional<NvStore::Key> NvStore::KeyOf(uint16_t item, const NvData& data) {
    const auto copies = CopyCount(item);
    if (!copies) return Key{item, -1};
    if (data[0] >= *copies) return std::nullopt;
    return Key{item, data[0]};
}

uint16_t NvStore::Read(uint16_t item, NvData& data) const {
    const auto key = KeyOf(item, data);
    if (!key) return kNvBadParameter;
    const auto it = m_items.find(*key);
    if (it == m_items.end()) return kNvNotActive;
    data = it->second;
    return kNvDone;
}

uint16_t NvStore::Write(uint16_t item, const NvData& data) {
    const auto key = KeyOf(item, data);
    if (!key) return kNvBadParameter;
    if (IsReadOnly(item)) return kNvReadOnly;
    m_items[*key] = data;
    return kNvDone;
}

bool NvStore::Put(Key key, const NvData& data) {
    const auto copies = CopyCount(key.first);
    if (copies ? (key.second < 0 || key.second >= *copies || data[0] != key.second)
               : key.second != -1)
        return false;
    m_items[key] = data;
    return true;
}

}  // namespace pst::sim
