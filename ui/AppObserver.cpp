#include "ui/AppObserver.h"

#include <memory>

#include "ui/CMainFrame.h"
#include "ui/ToolRegistry.h"

namespace pst {

void AppObserver::StartRouting(CMainFrame& frame) { m_frame = &frame; }

void AppObserver::StopRouting() { m_frame = nullptr; }

std::string AppObserver::PendingText() const {
    std::lock_guard lock(m_textMutex);
    return m_pendingText;
}

int AppObserver::Receive(Notification& n) {
    switch (n.type) {
        case kNotifyPrintMessage:
            return 0;
        case kNotifyTerminalText: {
            std::lock_guard lock(m_textMutex);
            m_pendingText = n.text;
            return 0;
        }
        case kNotifyLinkClosedByTerminal:
            m_connected = false;
            return 0;
        case kNotifyNoLink:
            // The status bar keeps the terminal's last identity until a status update changes
            // it: the terminal state monitor reports the identity only when the state changes.
            // What keeps the port from opening is looked up here, off the GUI thread.
            if (m_portHolders)
                m_dispatcher.Post([this, holders = m_portHolders()] {
                    if (m_frame) m_frame->ShowPortHolders(holders);
                });
            return 0;
        default:
            break;
    }
    // Handed over even before the tools exist: the GUI thread runs it once start-up is done,
    // so the first status poll, made right after the link opens, is not lost.
    auto copy = std::make_shared<Notification>(n);
    auto result = std::make_shared<int>(0);
    if (n.IsStatus()) {
        const bool ran = m_dispatcher.Send([this, copy, result] { *result = RouteStatus(*copy); },
                                           GuiDispatcher::OnRelease::kKeep);
        return ran ? *result : 0;
    }
    const bool ran = m_dispatcher.Send(
        [this, copy, result] { *result = ToCurrentTool(*copy); },
        n.asked ? GuiDispatcher::OnRelease::kWithdraw : GuiDispatcher::OnRelease::kKeep);
    if (!ran) return 0;
    n.answer = copy->answer;
    return *result;
}

int AppObserver::RouteStatus(Notification& n) const {
    if (!m_frame || !ToolRegistry::Existing()) return 0;
    const int result = m_frame->OnStatusUpdate(n);
    if (n.State() == TerminalStateMonitor::kUnchanged) return result;
    return ToCurrentTool(n);
}

int AppObserver::ToCurrentTool(Notification& n) const {
    ToolRegistry* registry = ToolRegistry::Existing();
    ITool* tool = registry ? registry->Current() : nullptr;
    return tool ? tool->HandleEvent(n) : 0;
}

}  // namespace pst
