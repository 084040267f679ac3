/*
 * Builds a two-column list whose cells follow NamFields::CellRule, titled SID and NID.
 */
#include "ui/CSidNidList.h"

#include "servpara/NamFields.h"

namespace pst {

CSidNidList::CSidNidList(QWidget* parent) : CEntryRuleList(parent, 2, &NamFields::CellRule) {}

void CSidNidList::GetColumnHeader(int column, QString& text, int& width) const {
    text = column == static_cast<int>(NamFields::kSidColumn) ? QStringLiteral("SID")
                                                             : QStringLiteral("NID");
    // A list 220 wide gives each column 100.
    width = (this->width() - 20) / 2;
}

}  // namespace pst
