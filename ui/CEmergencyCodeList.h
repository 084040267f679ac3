#pragma once

#include "ui/CEntryRuleList.h"

namespace pst {

// The emergency numbers of the Others page: one column of dialled numbers.
class CEmergencyCodeList : public CEntryRuleList {
    Q_OBJECT

public:
    explicit CEmergencyCodeList(QWidget* parent = nullptr);

    void GetColumnHeader(int column, QString& text, int& width) const override;
};

}  // namespace pst
