/*
 * Holds the Mobile IP settings, six profile slots and one set of entry fields, and moves values
 * between them. Edit copies a slot into the fields, and Add copies the fields back through
 * FillSlot, into the slot being edited or the next free one, as m_editing decides. Rows are texts
 * built from the slots, so a change to a slot or the count needs SetRow or ShowRows after it.
 * CollectSettings and ShowSettings carry the general settings between fields and record; import
 * and export work on these and the entry fields, not on the slots.
 */
#include "servpara/MipPageModel.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "servpara/FixedText.h"
#include "servpara/ServParaChoices.h"
#include "servpara/ServParaEncoding.h"
#include "servpara/TransferTrail.h"

namespace pst {
namespace {

using Text = MipPageModel::Text;
using Choice = MipPageModel::Choice;
using Check = MipPageModel::Check;
using Address = MipPageModel::Address;

// The position is the Text value, so the order must stay that of the enum. Both secrets share one
// rule, and so do both SPIs.
constexpr std::array<EntryRule, static_cast<size_t>(Text::kCount)> kRules = {
    entry::kRetryCount, entry::kRraTime, entry::kSharedSecret, entry::kSharedSecret,
    entry::kSpi,        entry::kSpi,     entry::kNai};

constexpr std::string_view kSection = "SERVICE_PARA";

// The general settings' keys, in the order they are written: a choice's key holds one of its
// entries, a number's key 0..max.
struct SettingKey {
    std::string_view key;
    // A pointer to member lets import, export and NotSet walk one table instead of naming each
    // setting; it fits only one-byte fields.
    uint8_t MipSettings::*field;
    // Empty marks a plain number. When it is set, the ChoiceField at that index supplies the
    // entries and max is not looked at.
    std::optional<Choice> choice;
    // The highest number import accepts and the highest export writes, so both directions agree on
    // the range.
    uint32_t max = 0;
};
constexpr SettingKey kSettingKeys[] = {
    {"MIP_MODE", &MipSettings::mode, Choice::kMode},
    {"MIP_QC_OPTION", &MipSettings::qcDrs, Choice::kQcDrs},
    {"MIP_MN_HA", &MipSettings::mnHa, Choice::kMnHa},
    {"MIP_RTY_TIME", &MipSettings::rraTime, std::nullopt, 63},
    {"MIP_TRY_COUNT", &MipSettings::retryCount, std::nullopt, 2},
    {"MIP_TYR_INTERVAL", &MipSettings::retryInterval, Choice::kRetryInterval},
    {"MIP_ACTIVE", &MipSettings::activeProfile, Choice::kActive},
};

// Same order as Address, because one index picks the key here and the value in m_addresses.
constexpr std::string_view kAddressKeys[3] = {"MIP_HOME", "MIP_PRI", "MIP_SEC"};

size_t Index(auto e) { return static_cast<size_t>(e); }

// Writes no "0x", because HexValue reads base 16 without a prefix. Eight digits and the ending
// zero fit the buffer.
std::string Hex(uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// Empty text, or text that does not start with a hex digit, gives 0, since from_chars leaves the
// value alone when it fails. "1f" gives 31.
uint32_t HexValue(std::string_view text) {
    uint32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}

// The length byte comes from a record and may exceed the field, so it is cut to the field's size:
// a length of 200 in the 72-byte NAI reads 72 characters.
std::string CountedText(std::span<const char> field, uint8_t length) {
    return FixedText(field.first(std::min<size_t>(length, field.size())));
}

// An SPI that was never entered shows as an empty field, so it stays unset when re-added.
std::string ShownSpi(uint8_t set, uint32_t value) { return set ? Hex(value) : std::string(); }

// An NAI whose length the field cannot hold shows empty, and an Update keeps it.
std::string ShownNai(const MipProfile& p) {
    // A length of 72 still shows, 73 shows empty. SetRow does not use this check, so the list
    // shows the first 72 characters of such an NAI while the entry field stays empty.
    return p.naiLength <= MipProfile::kNaiLength ? CountedText(p.nai, p.naiLength) : std::string();
}

// Returns a copy because the record is packed: the addresses start at offset 85, where a reference
// to a uint32_t would be misaligned.
uint32_t AddressOf(const MipProfile& p, Address field) {
    switch (field) {
        case Address::kHome:
            return p.homeAddress;
        case Address::kPriHa:
            return p.primaryHaAddress;
        default:
            return p.secondaryHaAddress;
    }
}

void SetAddressOf(MipProfile& p, Address field, uint32_t address) {
    switch (field) {
        case Address::kHome:
            p.homeAddress = address;
            break;
        case Address::kPriHa:
            p.primaryHaAddress = address;
            break;
        default:
            p.secondaryHaAddress = address;
            break;
    }
}

}  // namespace

// The choice fields are listed in the order of Choice, which is how Index finds them. ShowSettings
// then fills the fields from the zeroed settings, so they agree with the record from the start.
MipPageModel::MipPageModel()
    : m_texts(kRules),
      m_choices{ChoiceField(kMipModeChoices), ChoiceField(kRetryIntervalChoices),
                ChoiceField(kMnHaChoices), ChoiceField(kQcDrsChoices),
                ChoiceField(kActiveChoices)} {
    ShowSettings();
}

const ChoiceField& MipPageModel::GetChoice(Choice choice) const {
    return m_choices.at(Index(choice));
}

bool MipPageModel::Select(Choice choice, int index) {
    return m_choices.at(Index(choice)).Select(index);
}

bool MipPageModel::SelectRow(int row) {
    // The cast keeps the comparison signed. Against an unsigned size, -1 would turn into a huge
    // number and clearing the selection would be refused.
    if (row < -1 || row >= static_cast<int>(m_rows.size())) return false;
    m_selectedRow = row;
    return true;
}

MipPageModel::AddResult MipPageModel::Add(IQuestion& question) {
    // Editing is tested before the limit, so a profile can still be updated when six are in use.
    if (m_editing) {
        if (!FillSlot(m_editSlot, question)) return AddResult::kDeclined;
        SetRow(m_editSlot);
        // Cleared only after FillSlot, which reads m_editing to decide whether the slot's present
        // contents are the base of the new ones. After a No, editing goes on.
        m_editing = false;
        return AddResult::kUpdated;
    }
    // Slots in use are contiguous from 0, so the count is also the index of the next free slot:
    // with 2 profiles the new one goes to slot 2. A count above six also ends in kFull.
    size_t slot = m_settings.profileCount;
    if (slot >= kMaxProfiles) return AddResult::kFull;
    if (!FillSlot(slot, question)) return AddResult::kDeclined;
    SetRow(slot);
    ++m_settings.profileCount;
    return AddResult::kAdded;
}

bool MipPageModel::Edit() {
    // m_editSlot starts at 0 and outlives an update, so without a selection the first call opens
    // slot 0. The check that follows turns this down when the list is empty.
    size_t slot = m_selectedRow >= 0 ? static_cast<size_t>(m_selectedRow) : m_editSlot;
    if (slot >= ProfilesInUse()) return false;
    m_editing = true;
    m_editSlot = slot;
    ShowSlot(slot);
    return true;
}

bool MipPageModel::Delete(IQuestion& question) {
    if (m_selectedRow < 0) return false;
    size_t removed = static_cast<size_t>(m_selectedRow);
    size_t count = ProfilesInUse();
    bool secretsStayBehind = false;
    // Only the slots after the removed one move, so deleting the last profile asks nothing. One
    // untyped secret among the movers is enough to ask.
    for (size_t slot = removed + 1; slot < count; ++slot)
        secretsStayBehind = secretsStayBehind || !m_secretGiven[slot];
    if (secretsStayBehind && !question.AskYesNo(kTextAskDeleteUnknownSecrets, kCaptionInformation))
        return false;
    // Goes upwards so that each slot is read before it is overwritten. Deleting slot 1 of 4 copies
    // 2 to 1, then 3 to 2, and slot 3 is cleared below.
    for (size_t slot = removed + 1; slot < count; ++slot) {
        m_profiles[slot - 1] = m_profiles[slot];
        m_secrets[slot - 1] = m_secrets[slot];
        m_secretGiven[slot - 1] = m_secretGiven[slot];
        // What the terminal holds in the new slot is the secrets of the profile that left it.
        m_secretElsewhere[slot - 1] = true;
        // The copy brought the old index along, so both records are stamped with the slot they are
        // in now.
        m_profiles[slot - 1].index = m_secrets[slot - 1].index = static_cast<uint8_t>(slot - 1);
        m_settings.profileEnabled[slot - 1] = m_settings.profileEnabled[slot];
    }
    m_profiles[count - 1] = MipProfile{};
    m_secrets[count - 1] = MipSharedSecret{};
    m_secretGiven[count - 1] = false;
    // The vacated slot is marked too: a profile added there later without secrets is then reported
    // by SlotsAwaitingSecrets.
    m_secretElsewhere[count - 1] = true;
    m_settings.profileEnabled[count - 1] = 0;
    // Based on the clamped count, so a stored count of 9 becomes 5 after a delete.
    m_settings.profileCount = static_cast<uint8_t>(count - 1);
    // The profile being edited follows its move; when it is the one removed, editing ends.
    if (m_editing && m_editSlot == removed)
        m_editing = false;
    else if (m_editing && m_editSlot > removed)
        --m_editSlot;
    // Rebuilds the list, because several rows changed, and drops the selection, whose number now
    // means another profile.
    ShowRows();
    return true;
}

std::vector<size_t> MipPageModel::SlotsAwaitingSecrets() const {
    std::vector<size_t> slots;
    // Example: of two profiles without typed secrets, slot 0 is deleted. Slot 0 then holds the
    // moved profile and is returned; slot 1 is marked as well but is not in use, so it is left
    // out.
    for (size_t slot = 0; slot < ProfilesInUse(); ++slot)
        if (m_secretElsewhere[slot] && !m_secretGiven[slot]) slots.push_back(slot);
    return slots;
}

void MipPageModel::ForgetSecrets() {
    m_secrets = {};
    m_secretGiven = {};
    m_secretElsewhere = {};
}

// Import, export and a write to the terminal call this first, since a change in a general field
// does not reach the record by itself.
void MipPageModel::CollectSettings() {
    m_settings.mode = static_cast<uint8_t>(m_choices[Index(Choice::kMode)].Value());
    m_settings.retryCount = static_cast<uint8_t>(DecimalOf(m_texts.Get(Text::kRetryNum)));
    m_settings.rraTime = static_cast<uint8_t>(DecimalOf(m_texts.Get(Text::kRraTime)));
    m_settings.retryInterval =
        static_cast<uint8_t>(m_choices[Index(Choice::kRetryInterval)].Value());
    m_settings.qcDrs = static_cast<uint8_t>(m_choices[Index(Choice::kQcDrs)].Value());
    m_settings.mnHa = static_cast<uint8_t>(m_choices[Index(Choice::kMnHa)].Value());
    m_settings.activeProfile = static_cast<uint8_t>(m_choices[Index(Choice::kActive)].Value());
}

void MipPageModel::ShowSettings() {
    m_choices[Index(Choice::kMode)].Show(m_settings.mode);
    m_choices[Index(Choice::kQcDrs)].Show(m_settings.qcDrs);
    m_choices[Index(Choice::kMnHa)].Show(m_settings.mnHa);
    m_choices[Index(Choice::kRetryInterval)].Show(m_settings.retryInterval);
    m_choices[Index(Choice::kActive)].Show(m_settings.activeProfile);
    m_texts.Show(Text::kRraTime, std::to_string(m_settings.rraTime));
    m_texts.Show(Text::kRetryNum, std::to_string(m_settings.retryCount));
    // A read can lower the count below the slot being edited, as when slot 4 is open and the new
    // count is 2. Editing ends then, or Add would update a slot the list does not show.
    if (m_editing && m_editSlot >= ProfilesInUse()) m_editing = false;
    ShowRows();
}

bool MipPageModel::FillSlot(size_t slot, IQuestion& question) {
    const std::string& ha = m_texts.Get(Text::kHaSs);
    const std::string& aaa = m_texts.Get(Text::kAaaSs);
    // The two secrets travel in one item: one typed alone clears the other. Asked before
    // anything changes, so No leaves the slot as it was.
    const bool typed = !ha.empty() || !aaa.empty();
    if (typed && (ha.empty() || aaa.empty()) &&
        !question.AskYesNo(kTextAskEmptySecret, kCaptionInformation))
        return false;

    MipSharedSecret secret = m_secrets[slot];
    if (typed) {
        // Starts from zeros so that no characters of a longer earlier secret remain behind a
        // shorter new one.
        secret = MipSharedSecret{};
        secret.haSecretLength = static_cast<uint8_t>(ha.size());
        StoreFixedText(secret.haSecret, ha);
        secret.aaaSecretLength = static_cast<uint8_t>(aaa.size());
        StoreFixedText(secret.aaaSecret, aaa);
        m_secretGiven[slot] = true;
    }
    // Set also when nothing was typed, because a slot not filled before still has index 0 in its
    // zeroed record.
    secret.index = static_cast<uint8_t>(slot);

    // The profile being edited keeps the bytes of each field that shows what it holds (an NAI
    // longer than the field, a set flag without its SPI); a new one starts from nothing.
    const MipProfile base = m_editing ? m_profiles[slot] : MipProfile{};
    // Changes go into this copy, while base stays as it was for the comparisons with what the
    // fields showed.
    MipProfile profile = base;
    profile.index = static_cast<uint8_t>(slot);
    // The profile is packed: the SPIs are set by name, never through references.
    const auto typedSpi = [this](Text text, uint8_t set,
                                 uint32_t value) -> std::optional<uint32_t> {
        // Returns nothing when the field still shows what base holds, which keeps flag and value
        // together. With flag 1 and value 0x1f the field shows "1f": leaving it changes nothing,
        // "20" gives 32, and emptying it gives 0.
        const std::string& now = m_texts.Get(text);
        if (now == ShownSpi(set, value)) return std::nullopt;
        return now.empty() ? 0 : HexValue(now);
    };
    if (const auto value = typedSpi(Text::kHaSpi, base.mnHaSpiSet, base.mnHaSpi)) {
        // The flag follows the text, not the number, so a typed "0" is a set SPI of value 0.
        profile.mnHaSpiSet = m_texts.Get(Text::kHaSpi).empty() ? 0 : 1;
        profile.mnHaSpi = *value;
    }
    if (const auto value = typedSpi(Text::kAaaSpi, base.mnAaaSpiSet, base.mnAaaSpi)) {
        profile.mnAaaSpiSet = m_texts.Get(Text::kAaaSpi).empty() ? 0 : 1;
        profile.mnAaaSpi = *value;
    }
    if (const std::string& nai = m_texts.Get(Text::kNai); nai != ShownNai(base)) {
        StoreFixedText(profile.nai, nai);
        profile.naiLength = static_cast<uint8_t>(nai.size());
    }
    // Stored without comparing, since an address field holds the full 32 bits and an unchanged one
    // gives the same value back.
    for (size_t i = 0; i < m_addresses.size(); ++i)
        SetAddressOf(profile, static_cast<Address>(i), m_addresses[i]);
    // Compares as the box shows it: a stored 5 shows as checked and stays 5 while the box stays
    // checked, instead of being turned into 1.
    if (IsChecked(Check::kRevTunnel) != (base.reverseTunnelling != 0))
        profile.reverseTunnelling = IsChecked(Check::kRevTunnel) ? 1 : 0;
    const bool enabledShown = m_editing && m_settings.profileEnabled[slot] != 0;
    m_secrets[slot] = secret;
    m_profiles[slot] = profile;
    // A new profile writes its flag in either case, because the slot's old flag may be left over
    // from a count that did not include it.
    if (!m_editing || IsChecked(Check::kProfileEnable) != enabledShown)
        m_settings.profileEnabled[slot] = IsChecked(Check::kProfileEnable) ? 1 : 0;
    return true;
}

void MipPageModel::ShowSlot(size_t slot) {
    const MipProfile& profile = m_profiles[slot];
    const MipSharedSecret& secret = m_secrets[slot];
    // Shows what is in memory: after a read the secrets are zeroed, so both fields are empty and
    // an Update without typing leaves them out of the next write.
    m_texts.Show(Text::kHaSs, CountedText(secret.haSecret, secret.haSecretLength));
    m_texts.Show(Text::kAaaSs, CountedText(secret.aaaSecret, secret.aaaSecretLength));
    m_texts.Show(Text::kHaSpi, ShownSpi(profile.mnHaSpiSet, profile.mnHaSpi));
    m_texts.Show(Text::kAaaSpi, ShownSpi(profile.mnAaaSpiSet, profile.mnAaaSpi));
    m_texts.Show(Text::kNai, ShownNai(profile));
    for (size_t i = 0; i < m_addresses.size(); ++i)
        m_addresses[i] = AddressOf(profile, static_cast<Address>(i));
    SetChecked(Check::kProfileEnable, m_settings.profileEnabled[slot] != 0);
    SetChecked(Check::kRevTunnel, profile.reverseTunnelling != 0);
}

void MipPageModel::SetRow(size_t slot) {
    const MipProfile& p = m_profiles[slot];
    // The cells follow the order of kListHeaders. The SPIs are shown without looking at their set
    // flags, so an unset one normally reads 0.
    ListRow row = {std::to_string(slot),
                   std::to_string(m_settings.profileEnabled[slot]),
                   CountedText(p.nai, p.naiLength),
                   Hex(p.mnHaSpi),
                   Hex(p.mnAaaSpi),
                   std::to_string(p.reverseTunnelling),
                   FormatDottedAddress(p.homeAddress),
                   FormatDottedAddress(p.primaryHaAddress),
                   FormatDottedAddress(p.secondaryHaAddress)};
    // Appending puts the row at its slot only if the rows before it exist, so callers fill slots
    // in ascending order or add the next one.
    if (slot < m_rows.size())
        m_rows[slot] = std::move(row);
    else
        m_rows.push_back(std::move(row));
}

void MipPageModel::ShowRows() {
    m_rows.clear();
    m_selectedRow = -1;
    for (size_t slot = 0; slot < ProfilesInUse(); ++slot) SetRow(slot);
}

size_t MipPageModel::ProfilesInUse() const {
    // The count byte comes from the terminal and can be up to 255, while the arrays have six
    // slots. Loops over slots rely on this limit.
    return std::min<size_t>(m_settings.profileCount, kMaxProfiles);
}

bool MipPageModel::HoldsProfile() const {
    if (m_editing) return true;
    // Retry count and RRA time are left out: they are general settings and say nothing about a
    // profile.
    for (Text field : {Text::kHaSs, Text::kAaaSs, Text::kHaSpi, Text::kAaaSpi, Text::kNai})
        if (!m_texts.Get(field).empty()) return true;
    return std::any_of(m_addresses.begin(), m_addresses.end(), [](uint32_t a) { return a != 0; }) ||
           std::any_of(m_checks.begin(), m_checks.end(), [](bool c) { return c; });
}

bool MipPageModel::IsProfileKey(std::string_view sectionKey) {
    static constexpr std::string_view kProfileKeys[] = {
        "MIP_HA_SPI", "MIP_AAA_SPI",        "MIP_NAI",       "MIP_HOME", "MIP_PRI",
        "MIP_SEC",    "MIP_PROFILE_ENABLE", "MIP_REV_TUNNEL"};
    const size_t slash = sectionKey.find('/');
    // "SERVICE_PARA/MIP_NAI" passes, "SERVICE_PARA/MIP_MODE" fails at the key list, and a name
    // without a slash fails here.
    if (slash == std::string_view::npos || sectionKey.substr(0, slash) != kSection) return false;
    const std::string_view key = sectionKey.substr(slash + 1);
    return std::find(std::begin(kProfileKeys), std::end(kProfileKeys), key) !=
           std::end(kProfileKeys);
}

ImportResult MipPageModel::ImportFile(const std::string& path) {
    ParamReader reader(path);
    if (!reader.IsOpen()) return reader.TakeResult();
    CollectSettings();  // a missing key leaves its field as it is now
    for (const auto& s : kSettingKeys) {
        auto value = s.choice
                         ? reader.Choice(kSection, s.key, m_choices[Index(*s.choice)].Entries())
                         : reader.Number(kSection, s.key, s.max);
        if (value) m_settings.*s.field = static_cast<uint8_t>(*value);
    }
    // The profile's keys go into the entry fields only. A slot changes when Add is called
    // afterwards.
    if (auto spi = reader.Number(kSection, "MIP_HA_SPI", 0xFFFFFFFF))
        m_texts.Show(Text::kHaSpi, Hex(*spi));
    if (auto spi = reader.Number(kSection, "MIP_AAA_SPI", 0xFFFFFFFF))
        m_texts.Show(Text::kAaaSpi, Hex(*spi));
    if (auto nai = reader.Entry(kSection, "MIP_NAI", entry::kNai)) m_texts.Show(Text::kNai, *nai);
    for (size_t i = 0; i < m_addresses.size(); ++i) {
        if (auto address = reader.Number(kSection, kAddressKeys[i], 0xFFFFFFFF))
            m_addresses[i] = *address;
    }
    if (auto flag = reader.Number(kSection, "MIP_PROFILE_ENABLE", 1))
        SetChecked(Check::kProfileEnable, *flag != 0);
    if (auto flag = reader.Number(kSection, "MIP_REV_TUNNEL", 1))
        SetChecked(Check::kRevTunnel, *flag != 0);
    // The nine general items of the terminal transfer and the profile item 465; a setting added
    // there belongs here too.
    constexpr uint16_t kItems[] = {463, 459, 460, 461, 462, 495, 546, 714, 464, 465};
    GiveLoadedItems(m_notActive, reader, kSection, kItems, std::nullopt);
    // The loop above wrote into the record, so the fields must be filled from it now, or the next
    // CollectSettings would overwrite the loaded values with the old ones.
    ShowSettings();
    return reader.TakeResult();
}

bool MipPageModel::NotSet(std::string_view key) const {
    // Pairs each general key with the item that carries the same setting in the terminal transfer.
    // A key missing here counts as set.
    constexpr std::pair<std::string_view, uint16_t> kKeyItems[] = {
        {"MIP_MODE", 459},     {"MIP_QC_OPTION", 495}, {"MIP_MN_HA", 546},
        {"MIP_RTY_TIME", 462}, {"MIP_TRY_COUNT", 460}, {"MIP_TYR_INTERVAL", 461},
        {"MIP_ACTIVE", 464},
    };
    for (const auto& s : kSettingKeys) {
        if (s.key != key) continue;
        for (const auto& [name, item] : kKeyItems)
            if (name == key)
                return m_notActive.IsNotSet(item, {}, std::span(&(m_settings.*s.field), 1));
    }
    return false;
}

bool MipPageModel::ExportFile(const std::string& path, ParamFileStart start) {
    CollectSettings();
    ParamWriter writer(path, start);
    for (const auto& s : kSettingKeys) {
        // A value the page cannot show, or one the terminal holds none of, is written empty,
        // which a load keeps.
        const bool shown = !NotSet(s.key) && (s.choice || m_settings.*s.field <= s.max);
        // With a limit of 2, a stored retry count of 7 is written empty rather than as a number
        // import would not accept.
        if (!shown)
            writer.Text(kSection, s.key, "");
        else if (s.choice)
            writer.Choice(kSection, s.key, m_choices[Index(*s.choice)]);
        else
            writer.Int(kSection, s.key, m_settings.*s.field);
    }
    // Without a profile in the fields the file names none, so that a write of it creates none.
    if (!HoldsProfile()) return writer.Commit();
    if (const std::string& spi = m_texts.Get(Text::kHaSpi); !spi.empty())
        writer.UInt(kSection, "MIP_HA_SPI", HexValue(spi));
    if (const std::string& spi = m_texts.Get(Text::kAaaSpi); !spi.empty())
        writer.UInt(kSection, "MIP_AAA_SPI", HexValue(spi));
    // Written even when empty, unlike the SPIs above, which are left out when their field is
    // empty.
    writer.Text(kSection, "MIP_NAI", m_texts.Get(Text::kNai));
    for (size_t i = 0; i < m_addresses.size(); ++i)
        writer.UInt(kSection, kAddressKeys[i], m_addresses[i]);
    writer.Int(kSection, "MIP_PROFILE_ENABLE", IsChecked(Check::kProfileEnable));
    writer.Int(kSection, "MIP_REV_TUNNEL", IsChecked(Check::kRevTunnel));
    return writer.Commit();
}

}  // namespace pst
