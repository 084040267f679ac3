// The desktop from the keyboard alone: the tool list by its arrows and Enter, F6 between the
// list and the tool, Tab through every tool and out of its tables, a mnemonic on every button
// and tab, and a name for every control as the accessibility interface reports it.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>

#include "ui/CMainFrame.h"
#include "ui/CTextProgressCtrl.h"
#include "ui/CToolTreeView.h"
#include "ui/OfflineToolApp.h"
#include "ui/ToolRegistry.h"
#include "ui/UiTestSupport.h"
#include "ui/UiToolSupport.h"

namespace pst {
namespace {

constexpr int kFocusWaitMs = 5000;

QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

bool TakesTab(const QWidget* w) {
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           !w->focusProxy();
}

// The controls of a window that a technician reaches with Tab.
QList<QWidget*> Controls(QWidget& window) {
    QList<QWidget*> controls;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!TakesTab(w) || qobject_cast<QTabBar*>(w)) continue;
        // Of a group of radio buttons Tab reaches the one chosen; the arrows choose another.
        if (const auto* radio = qobject_cast<QRadioButton*>(w); radio && !radio->isChecked())
            continue;
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
            qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
            qobject_cast<QAbstractItemView*>(w))
            controls << w;
    }
    return controls;
}

// The controls in the order Tab reaches them, from the first of `controls`.
QList<QWidget*> TabChain(const QList<QWidget*>& controls) {
    QList<QWidget*> forward;
    controls.front()->setFocus(Qt::TabFocusReason);
    if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == controls.front(); },
                         kFocusWaitMs))
        return forward;
    for (int step = 0; step < 4 * controls.size() && forward.size() < controls.size(); ++step) {
        QWidget* focus = QApplication::focusWidget();
        if (controls.contains(focus) && !forward.contains(focus)) forward << focus;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return forward;
}

// Whether `b` may come after `a` in reading order: top to bottom, left to right. Where they part
// in the widget tree (a group, a column, a row of buttons), the part holding `b` lies below the
// part holding `a`, or to its right (the next column, or the next control of the row).
bool ReadsAfter(const QWidget* a, const QWidget* b) {
    const QWidget* common = a;
    while (common && !common->isAncestorOf(b)) common = common->parentWidget();
    if (!common) return false;
    const auto partOf = [common](const QWidget* w) {
        while (w->parentWidget() != common) w = w->parentWidget();
        return w;
    };
    const QRect first = partOf(a)->geometry();
    const QRect second = partOf(b)->geometry();
    constexpr int kSlack = 2;  // neighbours may overlap by a frame
    return second.top() >= first.bottom() - kSlack || second.left() >= first.right() - kSlack;
}

// The reading-order start of a Tab cycle: the control that no other reads before.
QList<QWidget*> FromTheTopLeft(QList<QWidget*> chain) {
    for (qsizetype start = 0; start < chain.size(); ++start) {
        bool first = true;
        for (const QWidget* other : chain)
            if (other != chain[start] && ReadsAfter(other, chain[start]) &&
                !ReadsAfter(chain[start], other))
                first = false;
        if (first) {
            std::rotate(chain.begin(), chain.begin() + start, chain.end());
            break;
        }
    }
    return chain;
}

QString NameOf(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_tool = std::make_unique<test::OfflineToolApp>();
        m_frame = m_tool->Start();
        QVERIFY(m_frame);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowActive(m_frame));
    }
    void cleanup() {
        m_frame = nullptr;
        m_tool.reset();
    }

    // The arrows move in the list without opening; Enter opens the entry.
    void ToolListOpensByArrowsAndEnter() {
        CToolTreeView* tree = m_frame->TreeView();
        tree->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(tree->hasFocus(), kFocusWaitMs);
        tree->setCurrentItem(tree->Root());
        ToolRegistry* registry = ToolRegistry::Existing();
        QTest::keyClick(tree, Qt::Key_Down);
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(tree->currentItem(), tree->Root()->child(1));
        QCOMPARE(registry->CurrentIndex(), -1);
        QTest::keyClick(tree, Qt::Key_Return);
        QCOMPARE(registry->CurrentIndex(), 1);
        QTest::keyClick(tree, Qt::Key_Up);
        QTest::keyClick(tree, Qt::Key_Enter);
        QCOMPARE(registry->CurrentIndex(), 0);
    }

    // F6 goes into the open tool and back to the list.
    void F6GoesBetweenTheListAndTheTool() {
        QWidget* window = test::OpenToolWindow<QWidget>(*m_frame, 0);
        QVERIFY(window);
        CToolTreeView* tree = m_frame->TreeView();
        tree->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(tree->hasFocus(), kFocusWaitMs);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QVERIFY(window->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QVERIFY(tree->hasFocus());
    }

    void Tools_data() { test::AddToolRows(); }

    // Tab from the first control reaches every control of the tool, each once, without being
    // held in a table; Shift+Tab walks the same way back; Ctrl+Tab leaves a table too.
    void TabWalksEveryControlAndLeavesTables_data() { Tools_data(); }
    void TabWalksEveryControlAndLeavesTables() {
        OnEveryTabOfTheTool([&](QWidget& window) {
            const QList<QWidget*> controls = Controls(window);
            QVERIFY(!controls.isEmpty());
            const QList<QWidget*> forward = TabChain(controls);
            QStringList missed;
            for (QWidget* control : controls)
                if (!forward.contains(control)) missed << control->objectName();
            QVERIFY2(missed.isEmpty(), qPrintable(missed.join(QStringLiteral(", "))));

            for (QAbstractItemView* table : window.findChildren<QAbstractItemView*>()) {
                if (!TakesTab(table)) continue;
                for (const QKeyCombination key :
                     {QKeyCombination(Qt::Key_Tab),
                      QKeyCombination(Qt::ControlModifier, Qt::Key_Tab),
                      QKeyCombination(Qt::ShiftModifier, Qt::Key_Backtab)}) {
                    table->setFocus(Qt::TabFocusReason);
                    QTRY_VERIFY_WITH_TIMEOUT(table->hasFocus(), kFocusWaitMs);
                    QTest::keyClick(table, key.key(), key.keyboardModifiers());
                    QVERIFY2(!table->hasFocus(), qPrintable(table->objectName()));
                }
            }
        });
    }

    // Tab goes through each tool in reading order: top to bottom, and left to right within a
    // row or from one column to the next.
    void TabFollowsTheReadingOrder_data() { Tools_data(); }
    void TabFollowsTheReadingOrder() {
        OnEveryTabOfTheTool([&](QWidget& window) {
            const QList<QWidget*> controls = Controls(window);
            QVERIFY(!controls.isEmpty());
            const QList<QWidget*> chain = FromTheTopLeft(TabChain(controls));
            QCOMPARE(chain.size(), controls.size());
            QStringList backwards;
            for (qsizetype i = 1; i < chain.size(); ++i)
                if (!ReadsAfter(chain[i - 1], chain[i]))
                    backwards << NameOf(chain[i - 1]) + QStringLiteral(" -> ") + NameOf(chain[i]);
            QVERIFY2(backwards.isEmpty(), qPrintable(backwards.join(QStringLiteral(", "))));
        });
    }

    // Every button and tab has a mnemonic, none used twice among those shown together.
    void ButtonsAndTabsHaveMnemonics_data() { Tools_data(); }
    void ButtonsAndTabsHaveMnemonics() {
        OnEveryTabOfTheTool([&](QWidget& window) {
            QStringList texts;
            for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
                // "..." opens a folder; the field beside it names it.
                if (!button->isVisible() || button->text() == QStringLiteral("...")) continue;
                texts << button->text();
            }
            for (QTabWidget* tabs : window.findChildren<QTabWidget*>())
                if (tabs->isVisible())
                    for (int page = 0; page < tabs->count(); ++page) texts << tabs->tabText(page);
            QStringList keys;
            for (const QString& text : texts) {
                const QKeySequence key = QKeySequence::mnemonic(text);
                QVERIFY2(!key.isEmpty(), qPrintable(text));
                QVERIFY2(!keys.contains(key.toString()), qPrintable(text));
                keys << key.toString();
            }
        });
    }

    // Every control has a name of its own in the accessibility interface.
    void EveryControlHasAnAccessibleName_data() { Tools_data(); }
    void EveryControlHasAnAccessibleName() {
        OnEveryTabOfTheTool([&](QWidget& window) {
            QStringList unnamed;
            QMap<QString, QString> names;
            for (QWidget* control : Controls(window)) {
                const QString name = AccessibleName(control);
                if (name.isEmpty()) {
                    unnamed << control->objectName();
                    continue;
                }
                // Within one page, no two fields share a name.
                if (qobject_cast<QLineEdit*>(control) && names.contains(name) &&
                    control->parentWidget() ==
                        window.findChild<QWidget*>(names[name])->parentWidget())
                    unnamed << control->objectName() + QStringLiteral(" (as ") + names[name] + ")";
                names[name] = control->objectName();
            }
            QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
        });
    }

    // Fields in a group are told apart by their own labels after the group's title.
    void FieldsAreNamedByTheirLabels() {
        QWidget* window = test::OpenToolWindow<QWidget>(*m_frame, 1);
        QVERIFY(window);
        const std::pair<const char*, const char*> named[] = {
            {"imsiMccEdit", "IMSI MCC"},
            {"imsiMncEdit", "IMSI MNC"},
            {"imsiMsinEdit", "IMSI MSIN"},
            {"timsiMccEdit", "IMSI_T MCC"},
            {"spcEdit", "SPC"},
            {"aocEdit", "AOC"},
            {"evdoPasswordEdit", "Authenticate PWord"},
            {"pppPasswordEdit", "PPP Um Authenticate PWord"},
        };
        for (const auto& [field, name] : named) {
            auto* widget = window->findChild<QWidget*>(QString::fromLatin1(field));
            QVERIFY2(widget, field);
            QCOMPARE(AccessibleName(widget), QString::fromLatin1(name));
        }
    }

    void ProgressBarIsExposed() {
        QWidget* window = test::OpenToolWindow<QWidget>(*m_frame, 0);
        QVERIFY(window);
        auto* bar = window->findChild<CTextProgressCtrl*>(QStringLiteral("progressBar"));
        QVERIFY(bar);
        bar->SetPos(42);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(bar);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::ProgressBar);
        QVERIFY(!face->text(QAccessible::Name).isEmpty());
        QAccessibleValueInterface* value = face->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue().toInt(), 42);
        QCOMPARE(value->maximumValue().toInt(), 100);
        QCOMPARE(face->text(QAccessible::Value), QStringLiteral("42%"));
    }

private:
    // Opens the tool of the current row and runs `check` on each of its tabs.
    void OnEveryTabOfTheTool(const std::function<void(QWidget& window)>& check) {
        QFETCH(int, tool);
        QWidget* window = test::OpenToolWindow<QWidget>(*m_frame, tool);
        QVERIFY(window);
        test::ForEachTab(*window, [&] { check(*window); });
    }
    std::unique_ptr<test::OfflineToolApp> m_tool;
    CMainFrame* m_frame = nullptr;
};

}  // namespace pst

QTEST_MAIN(pst::KeyboardTest)
#include "Keyboard_test.moc"
