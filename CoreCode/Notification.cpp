/*
 * Turns the raw (type, value, text) triple into a self-contained record and carries it from the
 * sending thread to a waiting one. Notify decodes, hands the record to the virtual Receive, then
 * writes a question's answer back through the sender's pointer. The queue's Receive runs the
 * callbacks first and appends afterwards, so a thread in Next gets a record whose answer is
 * already settled. One mutex guards both the callbacks and the queue.
 */
#include "CoreCode/Notification.h"

namespace pst {

Notification Notification::Decode(int type, intptr_t value, const void* text) {
    Notification n;
    n.type = type;
    n.value = value;
    switch (type) {
        case kNotifyPrintMessage:
        case kNotifyTerminalText:
            if (text) n.text = static_cast<const char*>(text);
            break;
        case kNotifyStatus:
            // State 1 carries the identity; every other state an error code, or nothing.
            if (!text) break;
            if (value == TerminalStateMonitor::kApplication)
                n.identity = *static_cast<const TerminalIdentity*>(text);
            else
                n.code = *static_cast<const int*>(text);
            break;
        case kNotifyDownload:
            // The value is the address of the sender's record.
            n.value = 0;
            if (!value) break;
            n.download = *DownloadEventOf(value);
            if (n.download->answer) {
                n.asked = true;
                n.answer = *n.download->answer;
                // Cleared in the copy only: the sender's record keeps its pointer, which Notify
                // uses to deliver the answer.
                n.download->answer = nullptr;
            }
            break;
        default:
            break;
    }
    return n;
}

int NotificationDecoder::Notify(int type, intptr_t value, const void* text) {
    Notification n = Notification::Decode(type, value, text);
    const int result = Receive(n);
    if (n.asked) {
        // Goes back to the raw value because Decode zeroed n.value and cleared the copied pointer.
        // When `asked` is set, both the value and the answer address were found non-null.
        const DownloadEventRecord* sent = DownloadEventOf(value);
        *sent->answer = n.answer;
    }
    return result;
}

void NotificationQueue::SetWatcher(Watcher watcher) {
    std::lock_guard lock(m_mutex);
    m_watcher = std::move(watcher);
}

void NotificationQueue::SetAnswerer(Answerer answerer) {
    std::lock_guard lock(m_mutex);
    m_answerer = std::move(answerer);
}

int NotificationQueue::Receive(Notification& n) {
    Watcher watcher;
    Answerer answerer;
    {
        std::lock_guard lock(m_mutex);
        // Copies, so a callback may itself call SetWatcher or SetAnswerer without deadlock or
        // destroying the function being run.
        watcher = m_watcher;
        answerer = m_answerer;
    }
    // Outside the lock: an answer may take as long as the user does.
    if (watcher) watcher(n);
    if (n.asked && answerer) n.answer = answerer(n);
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(n);  // a copy: the sender reads the answer after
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

std::optional<Notification> NotificationQueue::NextWhere(
    const std::function<bool(const Notification&)>& wanted, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Every round gets only what is left of the one deadline: with 500 ms and a rejected
        // record after 200, the next wait lasts at most 300. A zero timeout returns nothing
        // without looking at the queue.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto n = Next(left);
        if (!n) return std::nullopt;
        if (wanted(*n)) return n;
    }
}

}  // namespace pst
