#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "servpara/ChoiceField.h"
#include "servpara/NamRecord.h"
#include "servpara/NotActiveItems.h"
#include "servpara/ParamFile.h"
#include "servpara/TextFields.h"

namespace pst {

// The controls of one NAM page: the texts, selections, boxes and the home SID/NID list the
// page shows, with the rules of what can be entered, shown from and collected into a record.
class NamFields {
public:
    enum class Text : size_t {
        kImsiMcc,
        kImsiMnc,
        kImsiMsin,
        kTimsiMcc,
        kTimsiMnc,
        kTimsiMsin,
        kPriChA,
        kPriChB,
        kSecChA,
        kSecChB,
        kAoc,
        kMdn,
        kNamName,
        kCount
    };
    enum class Choice : size_t { kPrefMode, kHomePage, kHomeOrig, kRoamOrig, kCount };
    enum class Check : size_t { kEnableEvrc, kHomeSid, kForeignSid, kForeignNid, kCount };

    static constexpr size_t kRows = NamRecord::kSidNidPairs;
    static constexpr size_t kSidColumn = 0;
    static constexpr size_t kNidColumn = 1;

    NamFields();

    const std::string& GetText(Text field) const { return m_texts.Get(field); }
    const EntryRule& RuleOf(Text field) const { return m_texts.Rule(field); }
    // False, and nothing changes, when the field's rule refuses the text. A text entered into
    // the IMSI group is copied into the same field of the IMSI_T group.
    bool EnterText(Text field, std::string_view text);

    // The stored value of a field that cannot show it (an undecodable IMSI part, a channel
    // out of range, a flag other than 0 and 1, an MDN longer than the field), as the item
    // holds it ("0xffff"); such a field shows empty and a Collect keeps the stored value
    // until a new one is entered. Empty for a field that shows its value.
    const std::string& RawValue(Text field) const { return m_raw.at(static_cast<size_t>(field)); }
    const std::string& RawValue(Check check) const {
        return m_rawChecks.at(static_cast<size_t>(check));
    }

    const ChoiceField& GetChoice(Choice choice) const;
    bool Select(Choice choice, int index);
    bool IsChecked(Check check) const;
    void SetChecked(Check check, bool checked);

    static const EntryRule& CellRule(size_t column);
    const std::string& Cell(size_t row, size_t column) const;
    // False, and the cell unchanged, for a text the column refuses or a cell that is not there.
    bool EnterCell(size_t row, size_t column, std::string_view text);

    void Show(const NamRecord& record);
    // As above; then the fields of the items of NAM `nam` that are not set show empty (a box
    // unchecked, a list without a selection) and are collected and saved as not set, until a
    // value is entered.
    void Show(const NamRecord& record, const NotActiveItems& notActive, size_t nam);
    // The first IMSI field ("IMSI MSIN", "IMSI_T MCC") of a group that is not complete, which
    // Collect would leave alone; empty when every group is whole.
    std::string IncompleteImsi() const;
    // Only the fields that show something other than the record would show go into it: what
    // the page does not show, a field whose stored value it cannot show, an incomplete IMSI
    // part, an empty NAM name or MDN and a choice without a selection stay as the record
    // holds them.
    void Collect(NamRecord& record) const;

    // The NAM keys of a parameter file section, written from the fields as they stand.
    void SaveSection(ParamWriter& writer, std::string_view section) const;
    // The keys of the fields that cannot show their stored value, each with that value.
    std::vector<std::pair<std::string, std::string>> RawValues() const;
    // The keys of the fields that are not set.
    std::vector<std::string> NotSetKeys() const;
    // The keys of the fields that showed not set and were given a value since.
    std::vector<std::string> GivenKeys() const;
    // Loads a section into a record; a missing key or an empty value leaves its field as it
    // was. The home SID/NID list is replaced whole.
    static void LoadSection(ParamReader& reader, std::string_view section, NamRecord& record);

private:
    void ShowOrKeep(Text field, const std::optional<std::string>& shown, const std::string& raw);

    TextFields<Text> m_texts;
    std::array<ChoiceField, static_cast<size_t>(Choice::kCount)> m_choices;
    std::array<bool, static_cast<size_t>(Check::kCount)> m_checks{};
    std::array<std::array<std::string, 2>, kRows> m_cells{};
    std::array<std::string, static_cast<size_t>(Text::kCount)> m_raw{};
    std::array<std::string, static_cast<size_t>(Check::kCount)> m_rawChecks{};
    // The fields of items the terminal holds no value for, and those as last shown.
    std::array<bool, static_cast<size_t>(Text::kCount)> m_notSetTexts{};
    std::array<bool, static_cast<size_t>(Choice::kCount)> m_notSetChoices{};
    std::array<bool, static_cast<size_t>(Check::kCount)> m_notSetChecks{};
    bool m_notSetList = false;
    std::vector<std::string> m_shownNotSet;
};

}  // namespace pst
