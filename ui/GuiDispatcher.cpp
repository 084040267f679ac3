/*
 * Runs tasks from other threads on the thread this object lives in, through one queue guarded by
 * m_mutex. Post and Send number a task and queue it, and the first one after an idle spell wakes
 * the GUI thread, where RunQueued works through the queue with the lock released. m_lastDone,
 * m_closed and m_coreWaits decide when a waiting Send returns; a change that can end a wait is
 * followed by a notify on m_changed.
 */
#include "ui/GuiDispatcher.h"

#include <QThread>
#include <algorithm>

#include "logging/ErrorLog.h"

namespace pst {

GuiDispatcher::GuiDispatcher(QObject* parent) : QObject(parent) {}

GuiDispatcher::~GuiDispatcher() { Close(); }

bool GuiDispatcher::OnGuiThread() const { return QThread::currentThread() == thread(); }

uint64_t GuiDispatcher::Enqueue(std::function<void()> task) {
    if (m_closed) return 0;
    // Numbering starts at 1, which leaves 0 free to mean refused here and idle in m_running.
    const uint64_t id = m_nextId++;
    m_queue.push_back({id, std::move(task)});
    return id;
}

void GuiDispatcher::WakeGuiThread() {
    // One queued call drains everything queued up to then; further tasks ride along with it.
    QMetaObject::invokeMethod(
        this, [this] { RunQueued(); }, Qt::QueuedConnection);
}

void GuiDispatcher::Post(std::function<void()> task) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (!Enqueue(std::move(task))) return;
        wake = !std::exchange(m_wakePending, true);
    }
    if (wake) WakeGuiThread();
}

bool GuiDispatcher::Send(std::function<void()> task, OnRelease onRelease) {
    if (OnGuiThread()) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed) return false;
        }
        // Inside a running task this returns at once, and the new task then runs ahead of those
        // still queued.
        RunQueued();
        task();
        return true;
    }
    std::unique_lock lock(m_mutex);
    const uint64_t id = Enqueue(std::move(task));
    if (!id) return false;
    if (!std::exchange(m_wakePending, true)) {
        // The wake-up is posted without the lock. The task may finish in this gap, which is why
        // the loop below tests the state before its first wait.
        lock.unlock();
        WakeGuiThread();
        lock.lock();
    }
    for (;;) {
        if (m_lastDone >= id) return true;
        if (m_closed) return false;
        if (m_coreWaits > 0) {
            if (onRelease == OnRelease::kKeep) return false;
            // A task that already runs can't be withdrawn, so its sender goes on waiting even
            // while the GUI thread waits on the core.
            if (m_running != id) {
                std::erase_if(m_queue, [id](const Entry& e) { return e.id == id; });
                return false;
            }
        }
        m_changed.wait(lock);
    }
}

void GuiDispatcher::RunQueued() {
    std::unique_lock lock(m_mutex);
    if (m_running) return;
    for (;;) {
        if (m_queue.empty() || m_closed) {
            // Cleared under the same lock as the empty test, so a task queued just afterwards
            // sends a new wake-up.
            m_wakePending = false;
            return;
        }
        Entry entry = std::move(m_queue.front());
        m_queue.pop_front();
        m_running = entry.id;
        // The task may itself call Post or Send, which take this mutex.
        lock.unlock();
        try {
            entry.task();
        } catch (...) {
            // A failing handler must not stop the ones behind it.
            PST_ERROR_LOG_CAUGHT("a task handed to the GUI thread failed");
        }
        lock.lock();
        m_running = 0;
        // A task that threw counts as done too, and its sender gets true.
        m_lastDone = entry.id;
        m_changed.notify_all();
    }
}

void GuiDispatcher::Close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_queue.clear();
    }
    m_changed.notify_all();
}

GuiDispatcher::CoreWaitScope::CoreWaitScope(GuiDispatcher& dispatcher) : m_dispatcher(dispatcher) {
    {
        std::lock_guard lock(m_dispatcher.m_mutex);
        ++m_dispatcher.m_coreWaits;
    }
    // Senders already asleep must look at m_coreWaits again.
    m_dispatcher.m_changed.notify_all();
}

GuiDispatcher::CoreWaitScope::~CoreWaitScope() {
    std::lock_guard lock(m_dispatcher.m_mutex);
    --m_dispatcher.m_coreWaits;
}

}  // namespace pst
