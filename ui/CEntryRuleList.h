#pragma once

#include <cstddef>

#include "servpara/EntryRule.h"
#include "ui/CEditableListCtrl.h"

namespace pst {

// An editable list whose cells take what an entry rule decides: each cell of its columns is
// edited in an edit box limited to the rule's length (to digits for a decimal rule), and a
// text the rule refuses leaves the cell unchanged.
class CEntryRuleList : public CEditableListCtrl {
    Q_OBJECT

public:
    using ColumnRule = const EntryRule& (*)(size_t column);

    CEntryRuleList(QWidget* parent, int columns, ColumnRule rule);

    // Replaces the rows with `rows` empty, centred rows.
    void ResetRows(int rows);
    // Sets a cell's text without reporting it as an edit.
    void ShowCell(int row, int column, const QString& text);

    int GetColumnCount() const override { return m_columns; }
    int GetEditorKind(int row, int column) const override;
    EditLimits GetEditLimits(int row, int column) const override;
    bool ValidateCell(int row, int column, const QString& text) const override;

signals:
    // The user changed a cell.
    void cellEdited(int row, int column, const QString& text);

private:
    int m_columns;
    ColumnRule m_rule;
    bool m_showing = false;
};

}  // namespace pst
