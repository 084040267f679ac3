/*
 * Drives a small table subclass with simulated clicks and keys, and checks when a cell editor
 * opens, what it holds and when its text reaches the cell. The subclass answers the control's
 * questions about editors, choices, limits and validity, and logs change notices in a list that
 * the tests read back. Every test starts from a fresh, active window with "42" in cell 1,1. An
 * edit begins with two clicks or BeginEdit, and ends by Enter, Escape, scrolling, a click on
 * another cell or EndEdit.
 */
#include <QComboBox>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "ui/CEditableListCtrl.h"

namespace pst {
namespace {

// Column 1 takes digits in an edit box, column 2 a choice; "666" is not valid.
class SampleTable : public CEditableListCtrl {
public:
    // -1 means the cell has no editor; column 0 gets it, which CellWithoutEditorStaysClosed relies
    // on.
    int GetEditorKind(int, int column) const override {
        return column == 1 ? kEditBox : column == 2 ? kDropDown : -1;
    }
    // The 2 is the index, counted from 0, of the choice an empty cell opens on: "Auto".
    std::optional<ChoiceList> GetComboItems(int, int) const override {
        return ChoiceList{
            {QStringLiteral("Off"), QStringLiteral("On"), QStringLiteral("Auto")}, 2, 120};
    }
    // 5 becomes the edit box's maxLength, and true makes it drop non-digits, so typing "7a8"
    // leaves "78".
    EditLimits GetEditLimits(int, int) const override { return {5, true}; }
    // "666" passes the edit limits, so only this check can refuse it.
    bool ValidateCell(int, int, const QString& text) const override {
        return text != QStringLiteral("666");
    }
    // The text is substituted last, so a percent marker inside it is not taken for a placeholder.
    // Row 1, column 1 and "77" log as "1,1=77".
    void OnCellTextChanged(int row, int column, const QString& text) override {
        changes << QStringLiteral("%1,%2=%3").arg(row).arg(column).arg(text);
    }

    QStringList changes;
};

}  // namespace

class EditableListCtrlTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_table = std::make_unique<SampleTable>();
        m_table->resize(400, 200);
        m_table->CreateEditors();
        // Cell 1,1 must exist by now, because setItem ignores an index outside the table. The
        // table takes ownership of the item.
        m_table->setItem(1, 1, new QTableWidgetItem(QStringLiteral("42")));
        m_table->show();
        QVERIFY(QTest::qWaitForWindowActive(m_table.get()));
    }
    void cleanup() { m_table.reset(); }

    void FourRowsNumberedFromZero() {
        QCOMPARE(m_table->rowCount(), 4);
        QCOMPARE(m_table->columnCount(), 3);
        QCOMPARE(m_table->CellText(3, 0), QStringLiteral("3"));
        QCOMPARE(m_table->horizontalHeaderItem(2)->text(), QStringLiteral("Colum2"));
    }

    void FirstClickSelectsSecondClickEdits() {
        Click(1, 1);
        QVERIFY(!m_table->IsEditing());
        QCOMPARE(m_table->currentRow(), 1);
        Click(1, 1);
        QVERIFY(m_table->IsEditing());
        QVERIFY(m_table->EditBox()->isVisible());
        QCOMPARE(m_table->EditBox()->text(), QStringLiteral("42"));
        QCOMPARE(m_table->EditBox()->maxLength(), 5);
    }

    void CellWithoutEditorStaysClosed() {
        // Clicked twice, since one click opens no editor on an editable cell either and would
        // prove nothing.
        Click(2, 0);
        Click(2, 0);
        QVERIFY(!m_table->IsEditing());
    }

    void EscapeLeavesTheCellUnchanged() {
        OpenEditBox(1, 1);
        // Selecting first makes the typed digits replace "42" instead of joining it.
        m_table->EditBox()->selectAll();
        QTest::keyClicks(m_table->EditBox(), "77");
        QTest::keyClick(m_table->EditBox(), Qt::Key_Escape);
        QVERIFY(!m_table->IsEditing());
        QVERIFY(!m_table->EditBox()->isVisible());
        QCOMPARE(m_table->CellText(1, 1), QStringLiteral("42"));
        QVERIFY(m_table->changes.isEmpty());
    }

    void EnterWritesAValidText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cell");
        QTest::newRow("valid") << "77"
                               << "77";
        // The cell keeps its old "42", although the text fits the length and digit limits.
        QTest::newRow("refused by the table") << "666"
                                              << "42";
        QTest::newRow("digits only") << "7a8"
                                     << "78";
    }
    void EnterWritesAValidText() {
        QFETCH(QString, typed);
        QFETCH(QString, cell);
        OpenEditBox(1, 1);
        m_table->EditBox()->selectAll();
        QTest::keyClicks(m_table->EditBox(), typed);
        QTest::keyClick(m_table->EditBox(), Qt::Key_Return);
        QVERIFY(!m_table->IsEditing());
        QCOMPARE(m_table->CellText(1, 1), cell);
        // The table hears of every committed text, also one it refuses.
        QCOMPARE(m_table->changes.last(), QStringLiteral("1,1=") + m_table->EditBox()->text());
    }

    void ScrollingCommitsTheEdit() {
        // With 34 rows the table is far taller than its 200 pixels. Without that the scroll bar
        // would have no range, and setting it to its maximum would change nothing.
        for (int i = 0; i < 30; ++i) m_table->AddRow();
        OpenEditBox(1, 1);
        m_table->EditBox()->selectAll();
        QTest::keyClicks(m_table->EditBox(), "9");
        m_table->verticalScrollBar()->setValue(m_table->verticalScrollBar()->maximum());
        QVERIFY(!m_table->IsEditing());
        QCOMPARE(m_table->CellText(1, 1), QStringLiteral("9"));
    }

    void ClickOnAnotherCellCommitsAndEditsThatCell() {
        OpenEditBox(1, 1);
        m_table->EditBox()->selectAll();
        QTest::keyClicks(m_table->EditBox(), "5");
        // While an edit is open, one click is enough to commit it and open the next cell.
        Click(2, 1);
        QCOMPARE(m_table->CellText(1, 1), QStringLiteral("5"));
        QVERIFY(m_table->IsEditing());
        // geometry() is relative to the parent and CellRect to the viewport, so they match only
        // when the box is placed in viewport coordinates.
        QCOMPARE(m_table->EditBox()->geometry(), CellRect(2, 1));
    }

    void EmptyDropDownCellOpensOnTheDefaultChoice() {
        Click(3, 2);
        Click(3, 2);
        QVERIFY(m_table->IsEditing());
        QComboBox* list = m_table->DropDown();
        QVERIFY(list->isVisible());
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->currentText(), QStringLiteral("Auto"));
        // Choosing tells the table at once; committing writes the cell.
        list->setCurrentIndex(1);
        QCOMPARE(m_table->changes.last(), QStringLiteral("3,2=On"));
        // EndEdit(false) is the committing form: the cell holds "On" afterwards.
        m_table->EndEdit(false);
        QCOMPARE(m_table->CellText(3, 2), QStringLiteral("On"));
    }

    void DropDownOpensOnTheCellsText() {
        // "Off" is index 0 while the default is 2, so the check tells the cell's own text from the
        // fallback.
        m_table->setItem(2, 2, new QTableWidgetItem(QStringLiteral("Off")));
        m_table->BeginEdit(2, 2);
        QCOMPARE(m_table->DropDown()->currentText(), QStringLiteral("Off"));
    }

    void ClearRowEmptiesEveryCell() {
        m_table->ClearRow(1);
        QCOMPARE(m_table->CellText(1, 0), QString());
        QCOMPARE(m_table->CellText(1, 1), QString());
    }

private:
    // Goes by model index, so it also works for a cell that has no item yet, such as 3,2.
    QRect CellRect(int row, int column) const {
        return m_table->visualRect(m_table->model()->index(row, column));
    }
    // Sent to the viewport because item views receive their mouse events there, in the same
    // coordinates as CellRect.
    void Click(int row, int column) {
        QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {}, CellRect(row, column).center());
    }
    void OpenEditBox(int row, int column) {
        Click(row, column);
        Click(row, column);
        QVERIFY(m_table->IsEditing());
        // Focus may arrive only after further events, so this polls for it before the caller
        // types.
        QTRY_VERIFY(m_table->EditBox()->hasFocus());
    }

    std::unique_ptr<SampleTable> m_table;
};

}  // namespace pst

QTEST_MAIN(pst::EditableListCtrlTest)
#include "EditableListCtrl_test.moc"
