/*
 * Moves the Mobile IP settings and profiles between the page model and the terminal, one NV item
 * at a time under the device lock. The general items map straight onto bytes of the settings
 * record. Profiles and secrets go through a value buffer, because their index byte travels as the
 * prefix instead. The general items come first in both directions, and when reading they must,
 * since they bring the profile count.
 */
#include "servpara/MipTransfer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "servpara/NvItemTransfer.h"
#include "servpara/TransferProgress.h"

namespace pst {
namespace {

// Each entry ties an item to its offset and size in the packed settings, so moving a field there
// changes nothing here.
constexpr RecordItem kGeneralItems[] = {
    {463, offsetof(MipSettings, profileCount), 1},
    {459, offsetof(MipSettings, mode), 1},
    {460, offsetof(MipSettings, retryCount), 1},
    {461, offsetof(MipSettings, retryInterval), 1},
    {462, offsetof(MipSettings, rraTime), 1},
    {495, offsetof(MipSettings, qcDrs), 1},
    {546, offsetof(MipSettings, mnHa), 1},
    {714, offsetof(MipSettings, profileEnabled), MipSettings::kMaxProfiles},
    {464, offsetof(MipSettings, activeProfile), 1},
};
static_assert(ItemsFit<MipSettings>(kGeneralItems));

constexpr uint16_t kProfileItem = 465;
constexpr uint16_t kSecretItem = 466;

// A slot record's value: everything after its index byte, then one byte 0.
template <class Record>
using SlotValue = std::array<uint8_t, sizeof(Record)>;

template <class Record>
SlotValue<Record> SlotValueOf(const Record& record) {
    // For a 97-byte profile, 96 bytes after the index are copied and the zeroed last byte stays 0.
    SlotValue<Record> value{};
    std::memcpy(value.data(), reinterpret_cast<const uint8_t*>(&record) + 1, sizeof(Record) - 1);
    return value;
}

}  // namespace

void MipTransfer::WriteMip() {
    MainControlLock lock(m_control);
    m_model.CollectSettings();
    MipSettings& settings = m_model.Settings();
    const size_t count = std::min<size_t>(settings.profileCount, MipSettings::kMaxProfiles);
    size_t secrets = 0;
    // Counts with the same test the loop below uses, so the announced total matches: three
    // profiles with one typed secret give 9 + 3 + 1 = 13.
    for (size_t slot = 0; slot < count; ++slot) secrets += m_model.SecretGiven(slot) ? 1 : 0;
    ExpectTransferItems(std::size(kGeneralItems) + count + secrets);
    for (const RecordItem& item : kGeneralItems)
        TransferNvItem(m_control, false, item.item, ItemBytes(settings, item), {},
                       &m_model.NotActive());
    for (size_t slot = 0; slot < count; ++slot) {
        const uint8_t prefix[] = {static_cast<uint8_t>(slot)};
        auto profile = SlotValueOf(m_model.Profile(slot));
        TransferNvItem(m_control, false, kProfileItem, profile, prefix, &m_model.NotActive());
        // Secrets cannot be read back: only typed ones are written, the others stay.
        if (!m_model.SecretGiven(slot)) continue;
        auto secret = SlotValueOf(m_model.Secret(slot));
        TransferNvItem(m_control, false, kSecretItem, secret, prefix);
    }
}

void MipTransfer::ReadMip() {
    MainControlLock lock(m_control);
    MipSettings& settings = m_model.Settings();
    ExpectTransferItems(std::size(kGeneralItems));
    for (const RecordItem& item : kGeneralItems)
        TransferNvItem(m_control, true, item.item, ItemBytes(settings, item), {},
                       &m_model.NotActive());
    // How many profiles follow is known only now.
    const size_t count = std::min<size_t>(settings.profileCount, MipSettings::kMaxProfiles);
    ExpectTransferItems(count);
    for (size_t slot = 0; slot < count; ++slot) {
        const uint8_t prefix[] = {static_cast<uint8_t>(slot)};
        // A fresh zeroed buffer for each slot, so nothing of the previous profile can carry over.
        SlotValue<MipProfile> value{};
        TransferNvItem(m_control, true, kProfileItem, value, prefix, &m_model.NotActive());
        // The value's last byte is not part of the profile.
        MipProfile& profile = m_model.Profile(slot);
        profile.index = static_cast<uint8_t>(slot);
        std::memcpy(reinterpret_cast<uint8_t*>(&profile) + 1, value.data(), sizeof profile - 1);
    }
    // Reached only when the whole read went through, because a failed transfer raises its code
    // before this.
    m_model.ForgetSecrets();
    m_model.ShowSettings();
}

}  // namespace pst
