#include "ui/AppObserver.h"

#include <memory>

#include "ui/CMainFrame.h"
#include "ui/ToolRegistry.h"

namespace pst {

// A notification with its record copied off the sending thread's objects.
struct AppObserver::Copy {
    Copy(int notifyType, intptr_t notifyValue, const void* text)
        : type(notifyType), value(notifyValue) {
        if (type == kNotifyStatus && text) {
            if (value == TerminalStateMonitor::kApplication) {
                identity = *static_cast<const TerminalIdentity*>(text);
                record = &identity;
            } else {
                code = *static_cast<const int*>(text);
                record = &code;
            }
        } else if (type == kNotifyDownload && value) {
            const auto* original = DownloadEventOf(value);
            download = *original;
            senderAnswer = original->answer;
            if (senderAnswer) {
                answer = *senderAnswer;
                download.answer = &answer;
            }
            value = DownloadEventValue(download);
        }
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    bool IsQuestion() const { return type == kNotifyDownload && senderAnswer; }

    int type;
    intptr_t value;
    const void* record = nullptr;
    TerminalIdentity identity;
    int code = 0;
    DownloadEventRecord download;
    int answer = 0;
    int* senderAnswer = nullptr;  // written on the sender's thread only
};

void AppObserver::StartRouting(CMainFrame& frame) { m_frame = &frame; }

void AppObserver::StopRouting() { m_frame = nullptr; }

std::string AppObserver::PendingText() const {
    std::lock_guard lock(m_textMutex);
    return m_pendingText;
}

int AppObserver::Notify(int type, intptr_t value, const void* text) {
    switch (type) {
        case kNotifyPrintMessage:
            return 0;
        case kNotifyTerminalText: {
            std::lock_guard lock(m_textMutex);
            m_pendingText = text ? static_cast<const char*>(text) : "";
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
    auto copy = std::make_shared<Copy>(type, value, text);
    auto result = std::make_shared<int>(0);
    if (type == kNotifyStatus) {
        const bool ran = m_dispatcher.Send([this, copy, result] { *result = RouteStatus(*copy); },
                                           GuiDispatcher::OnRelease::kKeep);
        return ran ? *result : 0;
    }
    const bool question = copy->IsQuestion();
    const bool ran = m_dispatcher.Send(
        [this, copy, result] { *result = ToCurrentTool(copy->type, copy->value, copy->record); },
        question ? GuiDispatcher::OnRelease::kWithdraw : GuiDispatcher::OnRelease::kKeep);
    if (!ran) return 0;
    if (question) *copy->senderAnswer = copy->answer;
    return *result;
}

int AppObserver::RouteStatus(const Copy& copy) const {
    if (!m_frame || !ToolRegistry::Existing()) return 0;
    const int result = m_frame->OnStatusUpdate(static_cast<int>(copy.value), copy.record);
    if (copy.value == TerminalStateMonitor::kUnchanged) return result;
    return ToCurrentTool(copy.type, copy.value, copy.record);
}

int AppObserver::ToCurrentTool(int type, intptr_t value, const void* text) const {
    ToolRegistry* registry = ToolRegistry::Existing();
    ITool* tool = registry ? registry->Current() : nullptr;
    return tool ? tool->HandleEvent(type, value, text) : 0;
}

}  // namespace pst
