#include "cli/CliSession.h"

#include <iostream>

#include "CoreCode/ErrorText.h"
#include "logging/ToolEnvironment.h"

namespace pst::cli {

int NotificationQueue::Notify(int type, intptr_t value, const void* text) {
    Notification n;
    n.type = type;
    n.value = value;
    switch (type) {
        case kNotifyPrintMessage:
        case kNotifyTerminalText:
            if (text) n.text = static_cast<const char*>(text);
            break;
        case kNotifyStatus:
            if (value == TerminalStateMonitor::kApplication && text)
                n.identity = *static_cast<const TerminalIdentity*>(text);
            else if (text)
                n.code = *static_cast<const int*>(text);
            break;
        case kNotifyDownload:
            if (value) n.download = *reinterpret_cast<const DownloadEventRecord*>(value);
            break;
        default:
            break;
    }
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(n));
    }
    m_cond.notify_one();
    return 0;
}

std::optional<Notification> NotificationQueue::Next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_cond.wait_for(lock, timeout, [this] { return !m_queue.empty(); })) return std::nullopt;
    Notification n = std::move(m_queue.front());
    m_queue.pop_front();
    return n;
}

CliSession::CliSession(const CommonOptions& options)
    : m_configPath(StartToolEnvironment(options.home)) {
    m_control.Link().SetConfigPath(m_configPath);
    if (!options.port.empty()) m_control.Link().SetPortOverride(options.port);
}

CliSession::~CliSession() {
    m_control.Uninit();
    StopToolEnvironment();
}

int CliSession::Connect() {
    const bool opened = m_control.Init();
    m_control.SetObserver(&m_notifications);
    if (!opened) {
        const int code = m_control.GetLastError();
        std::cerr << "error: the port cannot be opened: " << ErrorText(code) << " (code " << code
                  << ")\n";
        const std::string advice = PortOpenAdvice(code, m_control.Link().TriedDevicePath());
        if (!advice.empty()) std::cerr << advice << "\n";
        return kExitPortFailed;
    }
    return kExitOk;
}

std::optional<TerminalIdentity> CliSession::WaitForIdentity(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto n = m_notifications.Next(left);
        if (!n) return std::nullopt;
        if (n->type == kNotifyStatus && n->identity) return n->identity;
    }
}

int ExitCodeForError(int code) {
    switch (code) {
        case kLinkTimeout:
            return kExitNoAnswer;
        case kLinkErrorResponse13:
        case kLinkErrorResponse18:
        case kLinkErrorResponse15:
        case kLinkErrorResponse42:
        case kLinkErrorResponse14:
        case kLinkErrorResponse47:
            return kExitRefused;
        default:
            if ((code >= 1 && code <= 10) || code == -1 || code == 1102 || code == 1103)
                return kExitPortFailed;
            return kExitFailed;
    }
}

int ReportError(int code) {
    std::cerr << "error: " << ErrorText(code) << " (code " << code << ")\n";
    return ExitCodeForError(code);
}

int ReportResult(int result) {
    std::cerr << "error: " << ResultText(result) << " (result " << result << ")\n";
    if (result == kResultNoReply) return kExitNoAnswer;
    if (result == kResultSendFailed) return kExitPortFailed;
    return kExitRefused;
}

}  // namespace pst::cli
