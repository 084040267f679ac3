#pragma once

#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <optional>

class QComboBox;
class QValidator;

namespace pst {

// The edit box put over a cell: Enter commits, Escape cancels, losing the focus commits.
class CInPlaceEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CInPlaceEdit(QWidget* parent) : QLineEdit(parent) {}

signals:
    void commitRequested();
    void cancelRequested();
    void focusLost(Qt::FocusReason reason);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// A report list whose cells are edited in place with an edit box or a drop-down list. A
// table derives from it and decides, through the overridable operations, which cells are
// editable, with which editor and limits, and what is valid.
class CEditableListCtrl : public QTableWidget {
    Q_OBJECT

public:
    enum EditorKind : int { kEditBox = 0, kDropDown = 1 };

    // The choices of a drop-down cell.
    struct ChoiceList {
        QStringList texts;
        int defaultIndex = 0;  // selected when the cell is empty
        int droppedWidth = 0;  // width of the open list in pixels
    };
    struct EditLimits {
        int maxLength = 8;
        bool digitsOnly = false;
    };

    explicit CEditableListCtrl(QWidget* parent = nullptr);
    ~CEditableListCtrl() override;

    // Sets up the columns and the two editors and adds four rows; the owner calls it once.
    void CreateEditors();
    void BeginEdit(int row, int column);
    void EndEdit(bool cancel);
    void ClearRow(int row);
    bool IsEditing() const { return m_editing; }
    void SetEditBoxEnabled(bool enabled) { m_editBoxEnabled = enabled; }

    CInPlaceEdit* EditBox() const { return m_editBox; }
    QComboBox* DropDown() const { return m_dropDown; }
    QString CellText(int row, int column) const;

    virtual int AddRow();
    virtual int GetColumnCount() const { return m_columnCount; }
    virtual void GetColumnHeader(int column, QString& text, int& width) const;
    // kEditBox, kDropDown, or any other value for a cell that is not edited.
    virtual int GetEditorKind(int row, int column) const;
    virtual std::optional<ChoiceList> GetComboItems(int row, int column) const;
    virtual EditLimits GetEditLimits(int row, int column) const;
    virtual bool ValidateCell(int row, int column, const QString& text) const;
    virtual void OnCellTextChanged(int row, int column, const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void SetCellText(int row, int column, const QString& text);
    QRect CellRect(int row, int column) const;
    void WidenEditBox();

    CInPlaceEdit* m_editBox = nullptr;
    QComboBox* m_dropDown = nullptr;
    QValidator* m_digitsOnly = nullptr;
    bool m_editing = false;
    int m_editKind = kEditBox;
    int m_editRow = -1;
    int m_editColumn = -1;
    int m_selectionMark = -1;
    int m_columnCount = 3;
    bool m_editBoxEnabled = true;
    bool m_closedByClick = false;
};

}  // namespace pst
