/*
 * Sets up a single-column entry list in which one rule covers the whole column.
 */
#include "ui/CEmergencyCodeList.h"

#include "servpara/OthersPageModel.h"

namespace pst {
namespace {

const EntryRule& EmergencyRule(size_t) { return OthersPageModel::EmergencyRule(); }

}  // namespace

CEmergencyCodeList::CEmergencyCodeList(QWidget* parent)
    : CEntryRuleList(parent, 1, &EmergencyRule) {}

void CEmergencyCodeList::GetColumnHeader(int, QString& text, int& width) const {
    text.clear();
    // The width is the widget's at the time of the call.
    width = this->width() - 23;
}

}  // namespace pst
