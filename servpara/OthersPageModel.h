#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "servpara/AKeyText.h"
#include "servpara/ChoiceField.h"
#include "servpara/NotActiveItems.h"
#include "servpara/OthersRecord.h"
#include "servpara/ParamFile.h"
#include "servpara/TextFields.h"

namespace pst {

// The Others page: authentication, radio options, SCI, DS code, the emergency list, the A-KEY
// field with its DEC/HEX form and the PRL file field, with the enabling of its own actions.
class OthersPageModel {
public:
    enum class Text : size_t {
        kEvdoUser,
        kEvdoPassword,
        kPppUser,
        kPppPassword,
        kAKey,
        kSci,
        kDsCode,
        kPrlPath,
        kCount
    };
    enum class Choice : size_t { kCdmaRx, kHdrRx, kVoicePriv, kCount };
    enum class Check : size_t { kScpRelease0, kHybridPref, kEnableEcc, kUsePrlFile, kCount };

    static constexpr size_t kEmergencyRows = OthersRecord::kEmergencyCodes;

    // A fresh record shown: every field empty or off, "DEC", ten empty emergency rows.
    OthersPageModel();

    const std::string& GetText(Text field) const { return m_texts.Get(field); }
    // The A-KEY's rule follows the chosen form.
    const EntryRule& RuleOf(Text field) const { return m_texts.Rule(field); }
    bool EnterText(Text field, std::string_view text);
    const ChoiceField& GetChoice(Choice choice) const;
    bool Select(Choice choice, int index);
    bool IsChecked(Check check) const { return m_checks.at(static_cast<size_t>(check)); }
    // "Use Prl File" and "Enalbe ECC" go into the record at once.
    void SetChecked(Check check, bool checked);

    static const EntryRule& EmergencyRule() { return entry::kEmergencyNumber; }
    const std::string& EmergencyRow(size_t row) const { return m_emergency.at(row); }
    // False, and the row unchanged, for a number the list refuses.
    bool EnterEmergencyRow(size_t row, std::string_view text);

    AKeyFormat GetAKeyFormat() const { return static_cast<AKeyFormat>(m_record.akeyFormat); }
    // "DEC" or "HEX": rewrites the A-KEY field in the new form (an empty field stays empty).
    // Throws 21101, and nothing changes, for a decimal A-KEY above 2^64 - 1.
    void SetAKeyFormat(AKeyFormat format);
    // The A-KEY to write: exactly 20 decimal or 16 hexadecimal digits, else throws 21100.
    uint64_t AKeyValue() const { return AKeyToWrite(GetText(Text::kAKey), GetAKeyFormat()); }

    // The stored value of a box or of the SCI that the page cannot show ("2"), kept by a
    // Collect until the field is set; empty for a field that shows its value.
    const std::string& RawValue(Check check) const {
        return m_rawChecks.at(static_cast<size_t>(check));
    }
    const std::string& RawSci() const { return m_rawSci; }

    OthersRecord& Record() { return m_record; }
    const OthersRecord& Record() const { return m_record; }
    // The items the last read found not active: a write leaves them alone until they change.
    NotActiveItems& NotActive() { return m_notActive; }
    // The keys of the settings the terminal holds no value for and that were not given one.
    std::vector<std::string> NotSetKeys() const;
    // The record into the fields; the passwords are never shown, and a setting that is not set
    // shows empty.
    void Show();
    // The fields that show something other than the record holds into it (before a write or
    // an export).
    void Collect();

    // True while the PRL is being written.
    bool IsBusy() const { return m_busy; }
    void SetBusy(bool busy) { m_busy = busy; }
    // "..." of the PRL group.
    bool PrlBrowseEnabled() const { return IsChecked(Check::kUsePrlFile); }
    // "Write" and "Read" of the PRL group; terminalReady is a terminal state of 1.
    bool PrlActionsEnabled(bool terminalReady) const {
        return PrlBrowseEnabled() && TerminalActionsEnabled(terminalReady);
    }
    // "Clear MRU" and the A-KEY's "Write".
    bool TerminalActionsEnabled(bool terminalReady) const { return !m_busy && terminalReady; }

    // Never the A-KEY, the user names or the passwords. An empty path does nothing.
    ImportResult ImportFile(const std::string& path);
    bool ExportFile(const std::string& path, ParamFileStart start = ParamFileStart::kKeepOtherKeys);

private:
    bool NotSet(std::string_view key) const;

    NotActiveItems m_notActive;
    // Replaces the list with the file's, unless it holds the same numbers in the same order.
    void LoadEmergencyList(ParamReader& reader);
    // Rewrites the A-KEY field from the form it is in; false when its value does not fit.
    bool ConvertAKey(AKeyFormat format);

    OthersRecord m_record;
    AKeyFormat m_akeyTextForm = AKeyFormat::kDecimal;
    TextFields<Text> m_texts;
    std::array<ChoiceField, static_cast<size_t>(Choice::kCount)> m_choices;
    std::array<bool, static_cast<size_t>(Check::kCount)> m_checks{};
    std::array<std::string, kEmergencyRows> m_emergency{};
    std::array<std::string, static_cast<size_t>(Check::kCount)> m_rawChecks{};
    std::string m_rawSci;
    bool m_busy = false;
};

}  // namespace pst
