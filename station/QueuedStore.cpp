#include "station/QueuedStore.h"

namespace pst::station {

QueuedStore::QueuedStore(std::unique_ptr<ResultsStore> server, const std::string& queuePath,
                         std::chrono::milliseconds retry)
    : m_server(std::move(server)), m_queue(queuePath), m_queuePath(queuePath), m_retry(retry) {
    m_sender = std::thread([this] { Loop(); });
}

QueuedStore::~QueuedStore() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cond.notify_all();
    m_sender.join();
}

void QueuedStore::Add(const RunRecord& run) {
    m_queue.Add(run);
    {
        std::lock_guard lock(m_mutex);
        m_pending = true;
        m_empty = false;
    }
    m_cond.notify_all();
}

std::vector<RunRecord> QueuedStore::Find(const RunFilter& filter) { return m_server->Find(filter); }

std::string QueuedStore::Remark() {
    const size_t waiting = m_queue.Find({}).size();
    if (waiting == 0) return {};
    std::lock_guard lock(m_mutex);
    return std::to_string(waiting) + (waiting == 1 ? " run waits" : " runs wait") + " in " +
           m_queuePath + " to be sent to the server" +
           (m_lastError.empty() ? "" : " (" + m_lastError + ")");
}

bool QueuedStore::Flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_cond.wait_for(lock, timeout, [this] { return m_empty; });
}

bool QueuedStore::SendQueued() {
    try {
        for (const auto& run : m_queue.Find({})) {
            m_server->Add(run);
            m_queue.Remove(run.id);
        }
        std::lock_guard lock(m_mutex);
        m_lastError.clear();
        return true;
    } catch (const StoreError& e) {
        std::lock_guard lock(m_mutex);
        m_lastError = e.what();
        return false;
    }
}

void QueuedStore::Loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_pending = false;
        lock.unlock();
        const bool empty = SendQueued();
        lock.lock();
        // A run added during the send is sent before the end.
        if (m_pending) continue;
        m_empty = empty;
        if (empty) m_cond.notify_all();
        if (m_stop) return;
        const auto woken = [this] { return m_stop || m_pending; };
        if (empty)
            m_cond.wait(lock, woken);
        else
            m_cond.wait_for(lock, m_retry, woken);
    }
}

}  // namespace pst::station
