/*
 * Edits table cells in place with two shared editors, a text box and a drop-down, that are moved
 * over the cell in question. CreateEditors must run first; until then BeginEdit does nothing. A
 * mouse press leads to BeginEdit, which asks the virtual methods for the editor kind, limits and
 * choices. EndEdit reports the text, validates it and stores it in the cell. m_editing guards both
 * ends: at most one edit is open, and signals from an editor that is being filled or hidden are
 * ignored.
 */
#include "ui/CEditableListCtrl.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QRegularExpressionValidator>

#include "ui/KeyboardNavigation.h"

namespace pst {
namespace {

constexpr int kInitialRows = 4;
constexpr int kWidenStep = 10;

}  // namespace

void CInPlaceEdit::keyPressEvent(QKeyEvent* event) {
    // The key's release acts; its press must not reach a dialog's default buttons.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CInPlaceEdit::keyReleaseEvent(QKeyEvent* event) {
    // A held key sends repeated releases marked as auto-repeat; these do not end the edit.
    if (!event->isAutoRepeat()) {
        if (event->key() == Qt::Key_Escape) {
            emit cancelRequested();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            emit commitRequested();
            return;
        }
    }
    QLineEdit::keyReleaseEvent(event);
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event) {
    // The base class finishes its own focus handling first, because the signal can end the edit
    // and hide this box during the call.
    QLineEdit::focusOutEvent(event);
    emit focusLost(event->reason());
}

CEditableListCtrl::CEditableListCtrl(QWidget* parent) : QTableWidget(parent) {
    // Qt's own cell editors stay off, so that BeginEdit alone decides when a cell is edited.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->hide();
    LetTabLeave(*this);
}

CEditableListCtrl::~CEditableListCtrl() {
    // The widget's own teardown takes the edit box's focus; the table is gone by then.
    m_editing = false;
    // The box is null if CreateEditors was never called.
    if (m_editBox) m_editBox->disconnect(this);
}

// This calls virtual methods, so it must run once the derived object is constructed; called from
// this class's constructor, it would reach only the base versions.
void CEditableListCtrl::CreateEditors() {
    const int columns = GetColumnCount();
    setColumnCount(columns);
    for (int c = 0; c < columns; ++c) {
        QString text;
        int width = 0;
        GetColumnHeader(c, text, width);
        setHorizontalHeaderItem(c, new QTableWidgetItem(text));
        setColumnWidth(c, width);
    }

    // As a child of the viewport, the box shares the coordinates that visualRect returns, so a
    // cell's rectangle can be used directly as its geometry.
    m_editBox = new CInPlaceEdit(viewport());
    m_editBox->setObjectName(QStringLiteral("inPlaceEdit"));
    m_editBox->setFont(font());
    m_editBox->hide();
    connect(m_editBox, &CInPlaceEdit::commitRequested, this, [this] { EndEdit(false); });
    connect(m_editBox, &CInPlaceEdit::cancelRequested, this, [this] { EndEdit(true); });
    connect(m_editBox, &CInPlaceEdit::focusLost, this, [this](Qt::FocusReason reason) {
        if (!m_editing || m_editKind != kEditBox) return;
        // A click into the list: its press handler sees the editor as open.
        const QWidget* focus = QApplication::focusWidget();
        // The focus moves before the list gets the press, and EndEdit then clears m_editing. This
        // flag carries the fact that an editor was open over to mousePressEvent, which resets it.
        m_closedByClick =
            reason == Qt::MouseFocusReason && focus && (focus == this || isAncestorOf(focus));
        EndEdit(false);
    });
    // The textEdited signal comes from the user's typing, not from setText, so filling the box
    // does not widen it.
    connect(m_editBox, &QLineEdit::textEdited, this, [this] { WidenEditBox(); });
    m_digitsOnly =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);

    m_dropDown = new QComboBox(viewport());
    m_dropDown->setObjectName(QStringLiteral("inPlaceList"));
    m_dropDown->setFont(font());
    m_dropDown->hide();
    // A choice is reported at once, while the list is still open; the cell itself changes only in
    // EndEdit, which reports the text again.
    connect(m_dropDown, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_editing && m_editKind == kDropDown && index >= 0)
            OnCellTextChanged(m_editRow, m_editColumn, m_dropDown->itemText(index));
    });

    // The rows come after the columns because AddRow creates one item per existing column.
    for (int i = 0; i < kInitialRows; ++i) AddRow();
}

QString CEditableListCtrl::CellText(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

void CEditableListCtrl::SetCellText(int row, int column, const QString& text) {
    if (QTableWidgetItem* cell = item(row, column))
        cell->setText(text);
    else
        setItem(row, column, new QTableWidgetItem(text));
}

QRect CEditableListCtrl::CellRect(int row, int column) const {
    return visualRect(model()->index(row, column));
}

void CEditableListCtrl::BeginEdit(int row, int column) {
    if (m_editing || !m_editBox || row < 0 || column < 0 || row >= rowCount() ||
        column >= columnCount())
        return;
    const QRect cell = CellRect(row, column);
    const int kind = GetEditorKind(row, column);
    if (kind == kEditBox) {
        if (!m_editBoxEnabled) return;
        const EditLimits limits = GetEditLimits(row, column);
        // The limit is set before the text, so a longer cell text is cut to it in the box.
        m_editBox->setMaxLength(limits.maxLength);
        m_editBox->setValidator(limits.digitsOnly ? m_digitsOnly : nullptr);
        m_editBox->setGeometry(cell);
        m_editBox->setText(CellText(row, column));
        m_editBox->selectAll();
        m_editBox->show();
        m_editBox->setFocus(Qt::OtherFocusReason);
    } else if (kind == kDropDown) {
        const std::optional<ChoiceList> choices = GetComboItems(row, column);
        if (!choices || choices->texts.isEmpty()) return;
        const QString current = CellText(row, column);
        {
            // Without the blocker, clearing and refilling the list would send index changes to
            // everything connected to it.
            const QSignalBlocker blocker(m_dropDown);
            m_dropDown->clear();
            m_dropDown->addItems(choices->texts);
            // A text that is not among the choices gives index -1, which selects nothing.
            m_dropDown->setCurrentIndex(current.isEmpty() ? choices->defaultIndex
                                                          : m_dropDown->findText(current));
        }
        m_dropDown->setGeometry(cell);
        m_dropDown->view()->setMinimumWidth(choices->droppedWidth);
        m_dropDown->show();
        m_dropDown->setFocus(Qt::OtherFocusReason);
    } else {
        return;
    }
    // The state is set last, so each early return above leaves no edit open.
    m_editKind = kind;
    m_editRow = row;
    m_editColumn = column;
    m_editing = true;
}

void CEditableListCtrl::EndEdit(bool cancel) {
    if (!m_editing) return;
    // Cleared first: hiding the edit box takes its focus, which would commit again.
    m_editing = false;
    const QString text = m_editKind == kEditBox ? m_editBox->text() : m_dropDown->currentText();
    if (!cancel) {
        // The report comes before validation, so OnCellTextChanged also sees texts that
        // ValidateCell refuses and that never reach the cell.
        OnCellTextChanged(m_editRow, m_editColumn, text);
        if (ValidateCell(m_editRow, m_editColumn, text)) SetCellText(m_editRow, m_editColumn, text);
    }
    m_editBox->hide();
    m_dropDown->hide();
}

// Column 0, which holds the row number from AddRow, is emptied too; cells without an item stay
// without one.
void CEditableListCtrl::ClearRow(int row) {
    for (int c = 0; c < columnCount(); ++c)
        if (item(row, c)) SetCellText(row, c, QString());
}

void CEditableListCtrl::WidenEditBox() {
    const QFontMetrics metrics(m_editBox->font());
    const QMargins margins = m_editBox->textMargins() + m_editBox->contentsMargins();
    const int textRight = metrics.horizontalAdvance(m_editBox->text()) + margins.left();
    // The box grows by one step per edit and does not shrink. With a width of 80 and no margins, a
    // text wider than 70 pixels makes it 90.
    if (textRight > m_editBox->width() - margins.right() - kWidenStep)
        m_editBox->resize(m_editBox->width() + kWidenStep, m_editBox->height());
}

// With no editor open, a first click on row 2 only marks it and a second one edits the clicked
// cell. If an editor was open, a click on row 3 edits there straight away.
void CEditableListCtrl::mousePressEvent(QMouseEvent* event) {
    QTableWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at.y());
    const int column = columnAt(at.x());
    const bool editorWasOpen = m_editing || std::exchange(m_closedByClick, false);
    EndEdit(false);
    if (row < 0) return;
    // A click on a new row only selects it; a click on the marked row edits the cell.
    if (editorWasOpen || row == m_selectionMark) BeginEdit(row, column);
    m_selectionMark = row;
}

void CEditableListCtrl::wheelEvent(QWheelEvent* event) {
    // The wheel commits the edit even when the list has nothing to scroll.
    EndEdit(false);
    QTableWidget::wheelEvent(event);
}

void CEditableListCtrl::scrollContentsBy(int dx, int dy) {
    // The editor got its place from the cell once, in BeginEdit, so the edit is committed before
    // the cells move.
    EndEdit(false);
    QTableWidget::scrollContentsBy(dx, dy);
}

int CEditableListCtrl::AddRow() {
    const int row = rowCount();
    insertRow(row);
    // Rows are numbered from zero: the first row added shows "0".
    setItem(row, 0, new QTableWidgetItem(QString::number(row)));
    for (int c = 1; c < columnCount(); ++c) setItem(row, c, new QTableWidgetItem());
    return row;
}

void CEditableListCtrl::GetColumnHeader(int column, QString& text, int& width) const {
    text = QStringLiteral("Colum%1").arg(column);
    width = 80;
}

// By default only row 0 gets the edit box; the column plays no part.
int CEditableListCtrl::GetEditorKind(int row, int) const { return row != 0 ? kDropDown : kEditBox; }

std::optional<CEditableListCtrl::ChoiceList> CEditableListCtrl::GetComboItems(int, int) const {
    return ChoiceList{{QStringLiteral("000"), QStringLiteral("111"), QStringLiteral("222")}, 0, 0};
}

CEditableListCtrl::EditLimits CEditableListCtrl::GetEditLimits(int, int) const { return {}; }

bool CEditableListCtrl::ValidateCell(int, int, const QString&) const { return true; }

void CEditableListCtrl::OnCellTextChanged(int, int, const QString&) {}

}  // namespace pst
