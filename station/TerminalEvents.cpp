/*
 * Passes notifications from the sending threads to the caller of Next, oldest first, through a
 * queue guarded by a mutex.
 */
#include "station/TerminalEvents.h"

namespace pst::station {

int TerminalEvents::Notify(int type, intptr_t value, const void* text) {
    TerminalEvent event;
    event.type = type;
    event.value = value;
    if (type == kNotifyStatus && value == TerminalStateMonitor::kApplication && text)
        event.identity = *static_cast<const TerminalIdentity*>(text);
    if (type == kNotifyDownload && value) {
        const auto* record = DownloadEventOf(value);
        if (record->kind == kDloadQuestion && record->answer) *record->answer = 1;
        event.download = *record;
        // The answer was given above, through the sender's pointer; the queued copy must not carry
        // that pointer to another thread.
        event.download->answer = nullptr;
    }
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(event));
    }
    m_cond.notify_one();
    return 0;
}

std::optional<TerminalEvent> TerminalEvents::Next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // The condition also catches events queued before the wait began.
    if (!m_cond.wait_for(lock, timeout, [this] { return !m_queue.empty(); })) return std::nullopt;
    TerminalEvent event = std::move(m_queue.front());
    m_queue.pop_front();
    return event;
}

}  // namespace pst::station
