/*
 * Moves values between two pages of fields and the records behind them, on tab changes, after
 * terminal reads and for parameter files. Set records hold edits across tab changes; working
 * records reach a page only through ShowWorking. Import fills the set records and then redraws
 * both pages, while export reads the pages directly.
 */
#include "servpara/NamPageModel.h"

#include <stdexcept>

#include "servpara/NamItems.h"
#include "servpara/ServParaChoices.h"
#include "servpara/TransferTrail.h"

namespace pst {
namespace {

constexpr std::string_view kServiceSection = "SERVICE_PARA";
constexpr std::string_view kCurNamKey = "CURR_NAM";
constexpr std::string_view kNamSections[NamPageModel::kNamCount] = {"NAM_0", "NAM_1"};

}  // namespace

NamPageModel::NamPageModel() : m_curNam(kCurNamChoices) {
    m_curNam.Show(0);
    SelectTab(0);
}

void NamPageModel::SelectTab(size_t nam) {
    if (nam >= kNamCount) throw std::out_of_range("no such NAM tab");
    // With two pages the one left is the other: nam 1 gives 0, nam 0 gives 1.
    size_t left = kNamCount - 1 - nam;
    m_pages[left].Collect(m_records[left]);
    m_pages[nam].Show(m_records[nam], m_notActive, nam);
    m_tab = nam;
}

void NamPageModel::ShowSet() {
    for (size_t nam = 0; nam < kNamCount; ++nam)
        m_pages[nam].Show(m_records[nam], m_notActive, nam);
}

void NamPageModel::ShowWorking(size_t nam) {
    m_pages.at(nam).Show(m_working.at(nam), m_notActive, nam);
}

ImportResult NamPageModel::ImportFile(const std::string& path) {
    ParamReader reader(path);
    if (!reader.IsOpen()) return reader.TakeResult();
    if (auto current = reader.Number(kServiceSection, kCurNamKey, kNamCount - 1))
        m_curNam.Show(*current);
    for (size_t nam = 0; nam < kNamCount; ++nam) {
        NamFields::LoadSection(reader, kNamSections[nam], m_records[nam]);
        std::vector<uint16_t> items;
        for (const RecordItem& item : kNamItems) items.push_back(item.item);
        // Must precede ShowSet, which consults m_notActive to decide which fields show as not set.
        GiveLoadedItems(m_notActive, reader, kNamSections[nam], items, static_cast<uint8_t>(nam));
    }
    ShowSet();
    return reader.TakeResult();
}

bool NamPageModel::ExportFile(const std::string& path) const {
    ParamWriter writer(path);
    writer.Int(kServiceSection, kCurNamKey, CurrentNam());
    // Taken from the pages, so edits not yet collected into a record are exported too.
    for (size_t nam = 0; nam < kNamCount; ++nam)
        m_pages[nam].SaveSection(writer, kNamSections[nam]);
    return writer.Commit();
}

}  // namespace pst
