/*
 * Connects an editable list to entry rules chosen by column: the rule limits the edit box, then
 * checks the finished text. Changes to items are passed on as cellEdited unless m_showing is set,
 * which separates the program's own updates from edits.
 */
#include "ui/CEntryRuleList.h"

#include <QHeaderView>
#include <utility>

#include "ui/UiText.h"

namespace pst {

CEntryRuleList::CEntryRuleList(QWidget* parent, int columns, ColumnRule rule)
    : CEditableListCtrl(parent), m_columns(columns), m_rule(rule) {
    setShowGrid(true);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* cell) {
        if (!m_showing) emit cellEdited(cell->row(), cell->column(), cell->text());
    });
}

void CEntryRuleList::ResetRows(int rows) {
    // Setting new items also raises itemChanged, so reporting is off meanwhile. The previous value
    // is put back at the end, not plain false, so nested use stays silent.
    const bool showing = std::exchange(m_showing, true);
    setRowCount(0);
    setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            auto* cell = new QTableWidgetItem();
            cell->setTextAlignment(Qt::AlignCenter);
            setItem(row, column, cell);
        }
    }
    m_showing = showing;
}

void CEntryRuleList::ShowCell(int row, int column, const QString& text) {
    QTableWidgetItem* cell = item(row, column);
    // Positions without an item are ignored.
    if (!cell || cell->text() == text) return;
    const bool showing = std::exchange(m_showing, true);
    cell->setText(text);
    m_showing = showing;
}

int CEntryRuleList::GetEditorKind(int, int column) const {
    // The -1 matches neither editor kind, so BeginEdit opens nothing.
    return column < m_columns ? kEditBox : -1;
}

CEditableListCtrl::EditLimits CEntryRuleList::GetEditLimits(int, int column) const {
    const EntryRule& rule = m_rule(static_cast<size_t>(column));
    return {static_cast<int>(rule.maxLength), rule.chars == CharSet::kDecimal};
}

bool CEntryRuleList::ValidateCell(int, int column, const QString& text) const {
    return IsValidEntry(m_rule(static_cast<size_t>(column)), U8(text));
}

}  // namespace pst
