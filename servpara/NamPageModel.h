#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "servpara/ChoiceField.h"
#include "servpara/NamFields.h"
#include "servpara/NamRecord.h"
#include "servpara/NotActiveItems.h"
#include "servpara/ParamFile.h"

namespace pst {

// The NAM page set: the two NAM pages on their tabs, the set's record of each NAM that keeps
// what was typed across tab changes, each page's working record for the terminal transfers,
// and the "CurNAM" choice of the NAM the terminal uses.
class NamPageModel {
public:
    static constexpr size_t kNamCount = 2;

    // Both pages show fresh records, the first tab is selected and "CurNAM" is NAM1.
    NamPageModel();

    NamFields& Page(size_t nam) { return m_pages.at(nam); }
    const NamFields& Page(size_t nam) const { return m_pages.at(nam); }
    NamRecord& Record(size_t nam) { return m_records.at(nam); }
    const NamRecord& Record(size_t nam) const { return m_records.at(nam); }
    // What the last read of that NAM left; a write collects the page into it first, so the
    // fields that the page does not show go back to the terminal as they were read.
    NamRecord& Working(size_t nam) { return m_working.at(nam); }
    // The items the last reads found not active; their fields show not set.
    NotActiveItems& NotActive() { return m_notActive; }
    // The page of `nam` from its working record.
    void ShowWorking(size_t nam);

    const ChoiceField& CurNam() const { return m_curNam; }
    bool SelectCurNam(int index) { return m_curNam.Select(index); }
    // The "CurNAM" selection; without one, the value last shown.
    uint8_t CurrentNam() const { return static_cast<uint8_t>(m_curNam.Value()); }
    // A current NAM read from the terminal; a value other than 0 or 1 shows no selection.
    void SetCurrentNam(uint8_t value) { m_curNam.Show(value); }

    size_t SelectedTab() const { return m_tab; }
    // Keeps the edits of the page left in its set record, then shows the record of `nam`.
    void SelectTab(size_t nam);
    // Both pages from the set's records.
    void ShowSet();

    // CURR_NAM in "SERVICE_PARA", then the NAM keys of each page in "NAM_0" and "NAM_1".
    ImportResult ImportFile(const std::string& path);
    bool ExportFile(const std::string& path) const;

private:
    std::array<NamRecord, kNamCount> m_records{};
    std::array<NamRecord, kNamCount> m_working{};
    NotActiveItems m_notActive;
    ChoiceField m_curNam;
    std::array<NamFields, kNamCount> m_pages;
    size_t m_tab = 0;
};

}  // namespace pst
