/*
 * Checks how tools are registered, opened, refused, closed and released by working the main window
 * as a user does: choosing tree entries, pressing the tool button, resizing and closing. Each test
 * gets a shown CMainFrame and a set of test tools, without a CToolApp. Most then call Register to
 * fill the registry and Choose to open a tool, and read the outcome from the registry, the tree
 * and the button. The registry is shared by the whole process and counts its references, so
 * cleanup has to release it between tests.
 */
#include "ui/ToolRegistry.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidgetItem>
#include <memory>

#include "ui/CMainFrame.h"
#include "ui/CToolHostWnd.h"
#include "ui/CToolTreeView.h"
#include "ui/ToolRegistration.h"
#include "ui/UiTestSupport.h"
#include "ui/UiToolSupport.h"

namespace pst {

// The registry's rules, seen through the main window's tree, toolbar and tool host.
class ToolRegistryTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_home = std::make_unique<test::TestHome>();
        m_environment = std::make_unique<test::TestEnvironment>(*m_home);
        m_tools = std::make_unique<test::TestTools>();
        m_frame = std::make_unique<CMainFrame>();
        m_frame->resize(900, 600);
        m_frame->show();
        // Sizes and visibility are compared later, so the window must really be on screen before a
        // test begins.
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    }
    void cleanup() {
        // The registry goes before the frame, whose tool host is the parent of the open tool
        // window. A test may already have released it, hence the check.
        if (ToolRegistry::Existing()) ToolRegistry::Release();
        m_frame.reset();
        m_tools.reset();
        m_environment.reset();
        m_home.reset();
    }

    void TreeListsTheFourToolsUnderABoldRoot() {
        QVERIFY(RegisterTools(*m_frame, StandardTools()));
        QTreeWidgetItem* root = Tree()->Root();
        QCOMPARE(root->text(0), QStringLiteral("Tool list"));
        QVERIFY(root->font(0).bold());
        const QStringList names{test::TextOf(20002), test::TextOf(21000), test::TextOf(26000),
                                test::TextOf(22000)};
        QCOMPARE(root->childCount(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            QVERIFY(!names[i].isEmpty());
            QCOMPARE(root->child(i)->text(0), names[i]);
        }
        ToolRegistry& registry = *ToolRegistry::Existing();
        // The three arrays run in step, one entry for each tree position. Positions 0 to 2 share
        // id 0, group 0 and string 273; position 3 alone has id 1, group 1 and string 274, so an
        // id does not identify a single tool.
        const int ids[] = {0, 0, 0, 1};
        const int groups[] = {0, 0, 0, 1};
        const uint32_t families[] = {273, 273, 273, 274};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(registry.Get(i)->GetIndex(), i);
            QCOMPARE(registry.Get(i)->GetToolId(), ids[i]);
            QCOMPARE(registry.Get(i)->GetTreeInfo().group, groups[i]);
            QCOMPARE(registry.Get(i)->GetTreeInfo().nameStringId, families[i]);
        }
        // The tool button stands for the first tool and so carries its name.
        QCOMPARE(m_frame->ToolButton()->toolTip(), names[0]);
    }

    void ChoosingAnEntryOpensItsToolCentred() {
        Register();
        Choose(1);
        ToolRegistry& registry = *ToolRegistry::Existing();
        QCOMPARE(registry.CurrentIndex(), 1);
        ToolWindow* window = registry.Current()->GetWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->parentWidget(), m_frame->ToolHost()->Canvas());
        QCOMPARE(window->ToolIndex(), 1);
        // The button belongs to tool 0, so opening tool 1 must leave it unpressed.
        QVERIFY(!m_frame->ToolButton()->isChecked());
        ExpectCentred();
    }

    void ChoosingTheOpenToolAgainDoesNothing() {
        Register();
        Choose(2);
        ToolWindow* window = ToolRegistry::Existing()->Current()->GetWindow();
        QVERIFY(ToolRegistry::Existing()->SelectTool(2));
        QCOMPARE(ToolRegistry::Existing()->Current()->GetWindow(), window);
        // The count is needed besides the pointer: a new window could by chance get the address of
        // a deleted one.
        QCOMPARE(m_tools->log.windowsMade, 1);
    }

    void ChoosingTheRootClosesTheToolAndReleasesItsButton() {
        Register();
        m_frame->ToolButton()->trigger();
        QVERIFY(m_frame->ToolButton()->isChecked());
        // A QPointer turns null when its object is deleted, which lets the test see the end of the
        // window without touching it.
        QPointer<ToolWindow> window = ToolRegistry::Existing()->Current()->GetWindow();
        Tree()->setCurrentItem(Tree()->Root());
        QCOMPARE(ToolRegistry::Existing()->CurrentIndex(), -1);
        // Checked without running the event loop, so the window has to be deleted before the
        // selection call returns.
        QVERIFY(window.isNull());
        QVERIFY(!m_frame->ToolButton()->isChecked());
    }

    void ToolButtonOpensAndClosesTheFirstTool() {
        Register();
        // Starting from another tool makes the first press a switch from 3 to 0, not a plain
        // opening.
        Choose(3);
        m_frame->ToolButton()->trigger();
        QCOMPARE(ToolRegistry::Existing()->CurrentIndex(), 0);
        QCOMPARE(Tree()->currentItem(), Tree()->Root()->child(0));
        QVERIFY(m_frame->ToolButton()->isChecked());
        // Pressing the button while its own tool is open closes that tool and moves the tree to
        // the root.
        m_frame->ToolButton()->trigger();
        QCOMPARE(ToolRegistry::Existing()->CurrentIndex(), -1);
        QCOMPARE(Tree()->currentItem(), Tree()->Root());
        QVERIFY(!m_frame->ToolButton()->isChecked());
    }

    void RefusingToolKeepsTheTreeOnIt() {
        Register();
        Choose(0);
        m_tools->refuseClose = true;
        // Tool 0 refuses to close, so the tree selection, which has already moved to entry 2, must
        // be put back to entry 0.
        Choose(2);
        ToolRegistry& registry = *ToolRegistry::Existing();
        QCOMPARE(registry.CurrentIndex(), 0);
        QCOMPARE(Tree()->currentItem(), Tree()->Root()->child(0));
        QVERIFY(registry.Current()->GetWindow()->isVisible());
        // Closing without a successor is refused in the same way, and SelectTool reports it with
        // false.
        QVERIFY(!registry.SelectTool(-1));
        QCOMPARE(Tree()->currentItem(), Tree()->Root()->child(0));
        // The main window stays open too.
        QVERIFY(!m_frame->close());
        QVERIFY(m_frame->isVisible());
        m_tools->refuseClose = false;
        QVERIFY(m_frame->close());
    }

    void WindowThatCannotBeMadeLeavesNoToolOpen() {
        // With this argument the tool at index 1 is the one whose window cannot be made.
        QVERIFY(RegisterTools(*m_frame, m_tools->Definitions(1)));
        Choose(0);
        Choose(1);
        // Tool 0 was closed before the new window failed, so the result is no tool at all, not a
        // return to 0. The tree stays on the chosen entry.
        QCOMPARE(ToolRegistry::Existing()->CurrentIndex(), -1);
        QCOMPARE(Tree()->currentItem(), Tree()->Root()->child(1));
    }

    void ResizingKeepsTheToolCentred() {
        Register();
        Choose(0);
        m_frame->resize(1200, 800);
        // The host gets its new size through the layout, possibly later than resize() returns. A
        // width above 800 is taken as the sign that it has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->ToolHost()->width() > 800, true, 5000);
        ExpectCentred();
    }

    void SelectByIdTakesTheFirstToolWithIt() {
        Register();
        // Id 1 first occurs at index 3 and id 0 at index 0; id 9 belongs to no tool, so that call
        // returns false.
        QVERIFY(ToolRegistry::Existing()->SelectToolById(1));
        QCOMPARE(ToolRegistry::Existing()->CurrentIndex(), 3);
        QVERIFY(ToolRegistry::Existing()->SelectToolById(0));
        QCOMPARE(ToolRegistry::Existing()->CurrentIndex(), 0);
        QVERIFY(!ToolRegistry::Existing()->SelectToolById(9));
    }

    void RegistryTakesFiftyToolsAtMost() {
        // Instance() creates the registry when there is none, so the limit can be tested without
        // the main window's tools.
        ToolRegistry& registry = ToolRegistry::Instance();
        for (int i = 0; i < ToolRegistry::kMaxTools; ++i)
            QVERIFY(registry.Add(std::make_unique<Tool>(ToolDefinition{})));
        QVERIFY(!registry.Add(std::make_unique<Tool>(ToolDefinition{})));
        QCOMPARE(registry.Count(), ToolRegistry::kMaxTools);
        // Valid indexes run from 0 to kMaxTools - 1; one step outside at either end gives null.
        QVERIFY(!registry.Get(-1));
        QVERIFY(!registry.Get(ToolRegistry::kMaxTools));
    }

    void LastReferenceDeletesTheRegistryAndItsWindows() {
        Register();
        ToolRegistry::Instance();  // a second reference
        Choose(1);
        QPointer<ToolWindow> window = ToolRegistry::Existing()->Current()->GetWindow();
        ToolRegistry::Release();
        // Two references were taken, by Register and by the Instance() call, so the first Release
        // only lowers the count.
        QVERIFY(ToolRegistry::Existing());
        ToolRegistry::Release();
        QVERIFY(!ToolRegistry::Existing());
        // The window is gone although the frame that shows it still exists, so it was the
        // registry's end that removed it.
        QVERIFY(window.isNull());
    }

private:
    void Register() { QVERIFY(RegisterTools(*m_frame, m_tools->Definitions())); }
    CToolTreeView* Tree() const { return m_frame->TreeView(); }
    // Checks nothing afterwards, because some tests choose a tool that must not open.
    void Choose(int index) { Tree()->setCurrentItem(Tree()->Root()->child(index)); }
    // Needs an open tool. One pixel of difference is allowed for integer rounding: a window 400
    // wide at x 250 covers 250 to 649, so its centre is 449, while half of a 900 wide host is 450.
    void ExpectCentred() {
        const QWidget* host = m_frame->ToolHost()->Canvas();
        const QRect window = ToolRegistry::Existing()->Current()->GetWindow()->geometry();
        QVERIFY(std::abs(window.center().x() - host->width() / 2) <= 1);
        QVERIFY(std::abs(window.center().y() - host->height() / 2) <= 1);
    }

    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<test::TestEnvironment> m_environment;
    std::unique_ptr<test::TestTools> m_tools;
    std::unique_ptr<CMainFrame> m_frame;
};

}  // namespace pst

// Supplies main() with the application object that widgets need before they can be created.
QTEST_MAIN(pst::ToolRegistryTest)
#include "ToolRegistry_test.moc"
