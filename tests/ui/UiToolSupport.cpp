/*
 * Gives UI tests tool windows that log the notifications they receive, and a way to pick a tool in
 * the main window's tree.
 */
#include "ui/UiToolSupport.h"

#include "CoreCode/MainControl.h"
#include "ui/CToolTreeView.h"
#include "ui/ToolRegistration.h"

namespace pst::test {

int TestToolWindow::HandleEvent(Notification& n) {
    if (n.IsDownload()) {
        m_log.events << QStringLiteral("201:%1").arg(n.download->notice.value);
        // A question is answered yes.
        if (n.asked) n.answer = 1;
        // The fixed 7 lets a test tell that the window's own result came back to the sender.
        return 7;
    }
    m_log.events << QStringLiteral("%1:%2").arg(n.type).arg(n.value);
    return 0;
}

std::vector<ToolDefinition> TestTools::Definitions(int failing) {
    std::vector<ToolDefinition> definitions = StandardTools();
    for (size_t i = 0; i < definitions.size(); ++i) {
        if (static_cast<int>(i) == failing) {
            definitions[i].makeWindow = [](QWidget*) { return std::unique_ptr<ToolWindow>(); };
            continue;
        }
        // Each window holds references to log, refuseClose and busy, so this object must outlive
        // its windows, and a test can change the flags while they are open.
        definitions[i].makeWindow = [this](QWidget* parent) -> std::unique_ptr<ToolWindow> {
            ++log.windowsMade;
            return std::make_unique<TestToolWindow>(parent, log, refuseClose, busy);
        };
    }
    return definitions;
}

void ChooseTool(CMainFrame& frame, int index) {
    CToolTreeView* tree = frame.TreeView();
    tree->setCurrentItem(index < 0 ? tree->Root() : tree->Root()->child(index));
}

}  // namespace pst::test
