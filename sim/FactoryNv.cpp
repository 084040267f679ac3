#include "sim/FactoryNv.h"

#include <algorithm>
#include <string_view>

#include "sim/ByteFields.h"

namespace pst::sim {
namespace {

constexpr uint8_t kNamCount = 2;
constexpr uint8_t kMipSlots = 6;

// IMSI 310-00-0000000000 in the terminal's coding: MCC, 11_12, MIN1 and MIN2.
constexpr uint16_t kMcc = 209;
constexpr uint8_t kMnc = 99;
constexpr uint32_t kMin1 = 16378855;
constexpr uint16_t kMin2 = 999;

constexpr uint32_t kDynamicHaAddress = 0xFFFFFFFF;

class Items {
public:
    // The value bytes of an item, after its index byte when it has copies.
    std::span<uint8_t> Value(uint16_t item, int index = -1) {
        NvData& data = m_items[{item, index}];
        if (index < 0) return data;
        data[0] = static_cast<uint8_t>(index);
        return std::span(data).subspan(1);
    }
    std::map<NvStore::Key, NvData> Take() { return std::move(m_items); }

private:
    std::map<NvStore::Key, NvData> m_items;
};

void PutNam(Items& items, uint8_t nam) {
    for (uint16_t item : {176, 264}) PutLe16(items.Value(item, nam), 0, kMcc);
    for (uint16_t item : {177, 265}) items.Value(item, nam)[0] = kMnc;
    for (uint16_t item : {32, 262}) {
        auto min1 = items.Value(item, nam);
        PutLe32(min1, 0, kMin1);
        PutLe32(min1, 4, kMin1);
    }
    for (uint16_t item : {33, 263}) {
        auto min2 = items.Value(item, nam);
        PutLe16(min2, 0, kMin2);
        PutLe16(min2, 2, kMin2);
    }
    auto primary = items.Value(20, nam);  // channels A and B
    PutLe16(primary, 0, 283);
    PutLe16(primary, 2, 384);
    auto secondary = items.Value(21, nam);
    PutLe16(secondary, 0, 691);
    PutLe16(secondary, 2, 777);
    PutLe16(items.Value(10, nam), 0, 22);  // hybrid
    auto aoc = items.Value(37, nam);
    aoc[0] = aoc[1] = 7;
    // Home SID/NID pairs: one home system, the other pairs unused (SID 0, NID 65535).
    auto sidNid = items.Value(259, nam);
    for (size_t pair = 0; pair < 20; ++pair) PutLe16(sidNid, pair * 4 + 2, 0xFFFF);
    PutLe16(sidNid, 0, 4145);
    PutText(items.Value(43, nam).first(12), nam == 0 ? "NAM1" : "NAM2");
    items.Value(215, nam);                 // no directory number
    auto options = items.Value(285, nam);  // EVRC, home page, home and roam origination
    options[0] = 1;
    for (size_t i = 0; i < 3; ++i) PutLe16(options, 1 + 2 * i, 3);
    for (uint16_t item : {34, 35, 36}) {
        auto flags = items.Value(item, nam);
        flags[0] = flags[1] = 1;
    }
    for (uint16_t item : {25, 27, 29}) items.Value(item, nam);  // A-KEY and its shared data
}

void PutMip(Items& items) {
    items.Value(463)[0] = 1;   // one profile in use
    items.Value(459)[0] = 1;   // mobile IP, simple IP fallback
    items.Value(460)[0] = 2;   // retries
    items.Value(461)[0] = 2;   // retry interval index
    items.Value(462)[0] = 10;  // RRA time
    items.Value(495)[0] = 0;
    items.Value(546)[0] = 0;
    items.Value(714)[0] = 1;  // profile 0 enabled
    items.Value(464)[0] = 0;  // active profile
    for (uint8_t slot = 0; slot < kMipSlots; ++slot) {
        auto profile = items.Value(465, slot);
        items.Value(466, slot);  // no shared secrets
        if (slot != 0) continue;
        constexpr std::string_view kNai = "mv215@mip.example";
        profile[0] = static_cast<uint8_t>(kNai.size());
        std::copy(kNai.begin(), kNai.end(), profile.begin() + 1);
        profile[73] = 1;  // MN-HA SPI set
        PutLe32(profile, 74, 300);
        profile[78] = 1;  // MN-AAA SPI set
        PutLe32(profile, 79, 2);
        profile[83] = 1;  // reverse tunnelling
        PutLe32(profile, 88, kDynamicHaAddress);
        PutLe32(profile, 92, kDynamicHaAddress);
    }
}

void PutOthers(Items& items) {
    items.Value(40)[0] = 0;   // current NAM
    items.Value(562)[0] = 1;  // hybrid preference
    items.Value(4204)[0] = 0;
    items.Value(179)[0] = 0;                                         // standard voice privacy
    for (uint16_t item : {1194, 1192, 910, 906}) items.Value(item);  // no names or passwords
    items.Value(818)[0] = 1;
    PutLe16(items.Value(1018), 0, 1);
    items.Value(5)[0] = 2;       // slot cycle index
    auto ds = items.Value(930);  // DS code #777, then its two words
    PutText(ds.first(5), "#777");
    PutLe16(ds, 5, 4);
    PutLe16(ds, 7, 4);
    // Emergency numbers 911 and 112, two digits a byte, low half first; 0xFF is empty.
    auto emergency = items.Value(564).first(50);
    std::fill(emergency.begin(), emergency.end(), 0xFF);
    const uint8_t numbers[] = {0x19, 0xF1, 0xFF, 0xFF, 0xFF, 0x11, 0xF2};
    std::copy(std::begin(numbers), std::end(numbers), emergency.begin());
    items.Value(945);  // MRU table
}

}  // namespace

std::map<NvStore::Key, NvData> FactoryNvItems() {
    Items items;
    for (uint8_t nam = 0; nam < kNamCount; ++nam) PutNam(items, nam);
    PutMip(items);
    PutOthers(items);
    return items.Take();
}

}  // namespace pst::sim
