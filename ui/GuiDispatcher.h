#pragma once

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace pst {

// Hands work from the core's threads to the GUI thread, one task after another in the order
// handed over. A sender may wait for its task; the wait ends when the task has run, when the
// dispatcher closes, or when the GUI thread itself waits on the core (CoreWaitScope), so a
// sender that holds the device lock can never dead-lock against the GUI thread.
class GuiDispatcher : public QObject {
    Q_OBJECT

public:
    // What a sender whose wait is cut short wants done with its task.
    enum class OnRelease {
        kKeep,      // run it later, in its turn (the task holds copies of what it needs)
        kWithdraw,  // drop it unless it already runs (a question nobody would wait for)
    };

    // Lives in the thread that creates it, which must be the GUI thread.
    explicit GuiDispatcher(QObject* parent = nullptr);
    ~GuiDispatcher() override;

    // Queues the task and returns.
    void Post(std::function<void()> task);
    // Queues the task and waits for it; true when it has run. On the GUI thread the tasks
    // queued before it run first, then the task itself.
    bool Send(std::function<void()> task, OnRelease onRelease);
    // Drops what is queued, lets every waiting sender go and refuses new tasks.
    void Close();

    // While one exists, the GUI thread is about to wait on the core (the device lock, a
    // reconnect, the background thread's end): senders do not wait for it.
    class CoreWaitScope {
    public:
        explicit CoreWaitScope(GuiDispatcher& dispatcher);
        ~CoreWaitScope();
        CoreWaitScope(const CoreWaitScope&) = delete;
        CoreWaitScope& operator=(const CoreWaitScope&) = delete;

    private:
        GuiDispatcher& m_dispatcher;
    };

private:
    struct Entry {
        uint64_t id;
        std::function<void()> task;
    };

    // Queues under the lock; 0 when closed.
    uint64_t Enqueue(std::function<void()> task);
    void WakeGuiThread();
    // Runs queued tasks on the GUI thread until the queue is empty. A nested call (a task
    // that runs an event loop) returns at once: the outer call keeps the order.
    void RunQueued();
    bool OnGuiThread() const;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Entry> m_queue;
    uint64_t m_nextId = 1;
    uint64_t m_running = 0;   // the task the GUI thread runs now, 0 for none
    uint64_t m_lastDone = 0;  // tasks run in id order, so every id up to this one is done
    int m_coreWaits = 0;
    bool m_closed = false;
    bool m_wakePending = false;
};

}  // namespace pst
