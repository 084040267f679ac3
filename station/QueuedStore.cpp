/*
 * Saves go into a local queue and return without waiting for the server, while one sender thread
 * carries the queue to it in rounds. Save and MarkInterrupted change the queue first, then raise
 * m_pending under m_mutex and wake the thread; Loop runs SendQueued and publishes the outcome in
 * m_empty, which Flush waits on. Server calls are made without m_mutex, so a slow server does not
 * hold up a Save.
 */
#include "station/QueuedStore.h"

namespace pst::station {
namespace {

// With waiting 1 and elsewhere 0 only the first part is built; with 0 and 2 only the second,
// without the leading "; ". Both zero give an empty text, and Remark then adds no error either.
std::string WaitingText(size_t waiting, size_t elsewhere, const std::string& queuePath,
                        const std::string& destination) {
    std::string text;
    if (waiting)
        text = std::to_string(waiting) + (waiting == 1 ? " run waits" : " runs wait") + " in " +
               queuePath + " to be sent to " + destination;
    if (elsewhere)
        text += (text.empty() ? "" : "; ") + std::to_string(elsewhere) +
                (elsewhere == 1 ? " run" : " runs") + " in " + queuePath +
                " wait for another server (run the station with its --results to send them)";
    return text;
}

}  // namespace

QueuedStore::QueuedStore(std::unique_ptr<ResultsStore> server, const std::string& queuePath,
                         const std::string& destination, std::chrono::milliseconds retry)
    : m_server(std::move(server)),
      m_queue(queuePath, destination),
      m_queuePath(queuePath),
      m_retry(retry) {
    // Started last, because Loop uses the mutex, the flags and the queue at once.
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

void QueuedStore::Check() {
    try {
        m_server->Check();
    } catch (const StoreRefused&) {
        // StoreRefused derives from StoreError, so it has to be caught first; otherwise a refusal
        // would be noted as a mere outage.
        throw;
    } catch (const StoreError& e) {
        std::lock_guard lock(m_mutex);
        m_lastError = e.what();
    }
}

void QueuedStore::Save(const RunRecord& run) {
    m_queue.Save(run);
    {
        std::lock_guard lock(m_mutex);
        m_pending = true;
        m_empty = false;
    }
    m_cond.notify_all();
}

std::vector<RunRecord> QueuedStore::Find(const RunFilter& filter) { return m_server->Find(filter); }

bool QueuedStore::HasOk(const std::string& esn, const std::string& jobHash) {
    if (m_queue.HasOk(esn, jobHash)) return true;
    try {
        return m_server->HasOk(esn, jobHash);
    } catch (const StoreError&) {
        return false;  // out of reach: what the queue knows is all there is
    }
}

size_t QueuedStore::MarkInterrupted(const std::string& station, const std::string& now) {
    const size_t marked = m_queue.MarkInterrupted(station, now);
    {
        std::lock_guard lock(m_mutex);
        m_marking = Marking{station, now};
        m_pending = true;
    }
    m_cond.notify_all();
    return marked;
}

size_t QueuedStore::Waiting() { return m_queue.Waiting(); }

std::string QueuedStore::Remark() {
    std::string text = WaitingText(m_queue.Waiting(), m_queue.WaitingElsewhere(), m_queuePath,
                                   m_queue.Destination());
    std::lock_guard lock(m_mutex);
    if (!text.empty() && !m_lastError.empty()) text += " (" + m_lastError + ")";
    return text;
}

bool QueuedStore::Flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_cond.wait_for(lock, timeout, [this] { return m_empty; });
}

bool QueuedStore::SendQueued() {
    try {
        std::optional<Marking> marking;
        {
            std::lock_guard lock(m_mutex);
            marking = m_marking;
        }
        // Marking comes before any run is sent: a run of this start that reached the server while
        // still running would be marked interrupted too. If marking throws, m_marking stays and
        // nothing is sent this round.
        if (marking) {
            m_server->MarkInterrupted(marking->station, marking->now);
            std::lock_guard lock(m_mutex);
            m_marking.reset();
        }
        for (const auto& run : m_queue.Queued()) {
            m_server->Save(run);
            // Removed only after Save returned: a failure between the two resends the run instead
            // of losing it.
            m_queue.Sent(run);
        }
        std::lock_guard lock(m_mutex);
        m_lastError.clear();
        return m_queue.Waiting() == 0;
    } catch (const StoreError& e) {
        std::lock_guard lock(m_mutex);
        m_lastError = e.what();
        return false;
    }
}

void QueuedStore::Loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Cleared before the queue is read, so that a Save during the round sets it again and
        // forces another round.
        m_pending = false;
        lock.unlock();
        const bool empty = SendQueued();
        lock.lock();
        // A run saved during the send is sent before the end.
        if (m_pending) continue;
        m_empty = empty;
        if (empty) m_cond.notify_all();
        // Tested after a round, so a stop that arrives during the wait still gets one last send.
        if (m_stop) return;
        const auto woken = [this] { return m_stop || m_pending; };
        if (empty)
            m_cond.wait(lock, woken);
        else
            m_cond.wait_for(lock, m_retry, woken);
    }
}

std::string QueuedRemark(const std::string& queuePath, const std::string& destination) {
    RunQueue queue(queuePath, destination, StoreUse::kRead);
    return WaitingText(queue.Waiting(), 0, queuePath, destination);
}

}  // namespace pst::station
