#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "servpara/ChoiceField.h"
#include "servpara/NamRecord.h"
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

    const ChoiceField& GetChoice(Choice choice) const;
    bool Select(Choice choice, int index);
    bool IsChecked(Check check) const;
    void SetChecked(Check check, bool checked);

    static const EntryRule& CellRule(size_t column);
    const std::string& Cell(size_t row, size_t column) const;
    // False, and the cell unchanged, for a text the column refuses or a cell that is not there.
    bool EnterCell(size_t row, size_t column, std::string_view text);

    void Show(const NamRecord& record);
    // The first IMSI field ("IMSI MSIN", "IMSI_T MCC") of a group that is not complete, which
    // Collect would leave alone; empty when every group is whole.
    std::string IncompleteImsi() const;
    // Leaves alone what the page does not show, an incomplete IMSI group, an empty NAM name
    // or MDN, and a choice without a selection.
    void Collect(NamRecord& record) const;

    // The NAM keys of a parameter file section, written from the fields as they stand.
    void SaveSection(ParamWriter& writer, std::string_view section) const;
    // Loads a section into a record; a missing key leaves its field as it was.
    static void LoadSection(ParamReader& reader, std::string_view section, NamRecord& record);

private:
    TextFields<Text> m_texts;
    std::array<ChoiceField, static_cast<size_t>(Choice::kCount)> m_choices;
    std::array<bool, static_cast<size_t>(Check::kCount)> m_checks{};
    std::array<std::array<std::string, 2>, kRows> m_cells{};
};

}  // namespace pst
