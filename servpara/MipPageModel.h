#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "servpara/ChoiceField.h"
#include "servpara/IQuestion.h"
#include "servpara/MipRecords.h"
#include "servpara/NotActiveItems.h"
#include "servpara/ParamFile.h"
#include "servpara/ServParaCodes.h"
#include "servpara/TextFields.h"

namespace pst {

// The MIP page: the general settings, the "Profile" fields in which one profile is entered,
// and the "User Profile List" of the profiles in use, with Add, Edit and Delete.
class MipPageModel {
public:
    static constexpr size_t kMaxProfiles = MipSettings::kMaxProfiles;
    static constexpr size_t kListColumns = 9;
    static constexpr std::array<std::string_view, kListColumns> kListHeaders = {
        "Profile",    "Enable", "Nai",     "Ha Spi",   "Aaa Spi",
        "Rev Tunnel", "Home",   "Primary", "Secondary"};
    using ListRow = std::array<std::string, kListColumns>;

    enum class Text : size_t { kRetryNum, kRraTime, kHaSs, kAaaSs, kHaSpi, kAaaSpi, kNai, kCount };
    enum class Address : size_t { kHome, kPriHa, kSecHa, kCount };
    enum class Choice : size_t { kMode, kRetryInterval, kMnHa, kQcDrs, kActive, kCount };
    enum class Check : size_t { kProfileEnable, kRevTunnel, kCount };

    enum class AddResult {
        kAdded,     // a new profile at the end of the list
        kUpdated,   // the profile being edited; editing ends
        kDeclined,  // the user refused to go on with an empty shared secret; nothing changed
        kFull,      // six profiles already: text 28003, nothing changed
    };

    MipPageModel();

    const std::string& GetText(Text field) const { return m_texts.Get(field); }
    const EntryRule& RuleOf(Text field) const { return m_texts.Rule(field); }
    bool EnterText(Text field, std::string_view text) { return m_texts.Enter(field, text); }
    uint32_t GetAddress(Address field) const { return m_addresses.at(static_cast<size_t>(field)); }
    void SetAddress(Address field, uint32_t address) {
        m_addresses.at(static_cast<size_t>(field)) = address;
    }
    const ChoiceField& GetChoice(Choice choice) const;
    bool Select(Choice choice, int index);
    bool IsChecked(Check check) const { return m_checks.at(static_cast<size_t>(check)); }
    void SetChecked(Check check, bool checked) {
        m_checks.at(static_cast<size_t>(check)) = checked;
    }

    const std::vector<ListRow>& Rows() const { return m_rows; }
    int SelectedRow() const { return m_selectedRow; }
    // -1 clears the selection; false for a row that is not there.
    bool SelectRow(int row);

    bool IsEditing() const { return m_editing; }
    size_t EditSlot() const { return m_editSlot; }
    // The text number of the "Add" button's caption: 28000 while editing, else 28001.
    uint32_t AddButtonText() const { return m_editing ? kTextMipUpdate : kTextMipAdd; }

    // Fills a slot from the "Profile" fields: the next one, or the one being edited. Both
    // shared secrets empty keep the slot's secrets as they are (on the terminal: not written);
    // only one of them typed asks question 28002 first, since the other would be cleared.
    AddResult Add(IQuestion& question);
    // Starts editing the selected profile (or, without a selection, the one edited last) and
    // shows it in the "Profile" fields; false, and nothing changes, when there is no profile.
    bool Edit();
    // Removes the selected profile and moves the ones after it up; false without a selection.
    // The terminal keeps the secrets by slot and they cannot be read: when a moved profile's
    // secrets were not typed, question 28005 is asked first and No changes nothing.
    bool Delete(IQuestion& question);
    // The slots in use whose terminal secrets belong to another profile (one moved there by a
    // Delete, or added into a slot a Delete vacated) and whose own were not typed: writing
    // them would pair the profile with those secrets.
    std::vector<size_t> SlotsAwaitingSecrets() const;

    // For the terminal transfers: the records and the page's general fields.
    MipSettings& Settings() { return m_settings; }
    const MipSettings& Settings() const { return m_settings; }
    // The items the last read found not active: a write leaves them alone until they change.
    NotActiveItems& NotActive() { return m_notActive; }
    MipProfile& Profile(size_t slot) { return m_profiles.at(slot); }
    const MipProfile& Profile(size_t slot) const { return m_profiles.at(slot); }
    const MipSharedSecret& Secret(size_t slot) const { return m_secrets.at(slot); }
    // Whether the slot's secrets were typed, and so are written; secrets are never read back.
    bool SecretGiven(size_t slot) const { return m_secretGiven.at(slot); }
    // After a read: what the terminal holds is not known, so nothing is written for it; each
    // slot's secrets are its profile's again.
    void ForgetSecrets();
    // The general fields into the settings; the profile count and flags are the list's.
    void CollectSettings();
    // The settings into the general fields, and the list from the slots in use (a count above
    // six lists six, and is written back as it is until a profile is added or deleted).
    void ShowSettings();
    // The profiles the list holds: the count, at most six.
    size_t ProfilesInUse() const;
    // Whether the "Profile" fields hold a profile: one being edited, or fields typed.
    bool HoldsProfile() const;

    // Whether a "SECTION/KEY" of a file is one of the profile's keys (not a general setting).
    static bool IsProfileKey(std::string_view sectionKey);
    // The general settings and the profile in the "Profile" fields; never the shared secrets,
    // the list or the profile count.
    ImportResult ImportFile(const std::string& path);
    bool ExportFile(const std::string& path, ParamFileStart start = ParamFileStart::kKeepOtherKeys);

private:
    // Whether a general setting's item was read not active and was given no value since.
    bool NotSet(std::string_view key) const;

    NotActiveItems m_notActive;
    bool FillSlot(size_t slot, IQuestion& question);
    void ShowSlot(size_t slot);
    void SetRow(size_t slot);
    void ShowRows();

    MipSettings m_settings{};
    std::array<MipProfile, kMaxProfiles> m_profiles{};
    std::array<MipSharedSecret, kMaxProfiles> m_secrets{};
    std::array<bool, kMaxProfiles> m_secretGiven{};
    std::array<bool, kMaxProfiles> m_secretElsewhere{};  // the terminal's belong to another
    TextFields<Text> m_texts;
    std::array<uint32_t, static_cast<size_t>(Address::kCount)> m_addresses{};
    std::array<ChoiceField, static_cast<size_t>(Choice::kCount)> m_choices;
    std::array<bool, static_cast<size_t>(Check::kCount)> m_checks{};
    std::vector<ListRow> m_rows;
    int m_selectedRow = -1;
    bool m_editing = false;
    size_t m_editSlot = 0;
};

}  // namespace pst
