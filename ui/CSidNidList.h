#pragma once

#include "ui/CEntryRuleList.h"

namespace pst {

// The home SID/NID list of a NAM page: a SID and a NID column of decimal numbers.
class CSidNidList : public CEntryRuleList {
    Q_OBJECT

public:
    explicit CSidNidList(QWidget* parent = nullptr);

    void GetColumnHeader(int column, QString& text, int& width) const override;
};

}  // namespace pst
