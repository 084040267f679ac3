#include "ui/TerminalSequence.h"

#include <QEventLoop>
#include <optional>

#include "servpara/TransferProgress.h"

namespace pst {

// Counts the worker's NV items for the window, and stops the sequence at the boundary after a
// Cancel.
class TerminalSequence::ItemWatcher : public TransferItemCounter {
public:
    explicit ItemWatcher(TerminalSequence& sequence) : m_sequence(sequence) {}

protected:
    void OnItem(size_t item, size_t expected) override {
        m_sequence.m_expected = expected;
        if (m_sequence.m_cancel) {
            m_sequence.m_stoppedBefore = item;
            throw kCodeCancelled;
        }
        m_sequence.m_reached = item;
        TerminalSequence* sequence = &m_sequence;
        QMetaObject::invokeMethod(
            sequence,
            [sequence, item, expected] {
                emit sequence->progressed(static_cast<int>(item), static_cast<int>(expected));
            },
            Qt::QueuedConnection);
    }

private:
    TerminalSequence& m_sequence;
};

TerminalSequence::TerminalSequence(MainControl& control, Mode mode)
    : m_control(control), m_mode(mode), m_worker([this] { Work(); }) {}

TerminalSequence::~TerminalSequence() {
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    // The worker may still wait for the device lock behind a status poll that waits for us.
    ServeEventsUntil([this] { return m_workerEnded; });
    m_worker.join();
}

void TerminalSequence::Cancel() {
    m_cancel = true;
    std::lock_guard lock(m_mutex);
    if (m_waitsStoppable) m_control.StopWaits();
}

void TerminalSequence::Run(std::function<void()> exchange) {
    if (!exchange) return;
    {
        std::lock_guard lock(m_mutex);
        m_exchange = std::move(exchange);
        m_exchangeDone = false;
        m_raised = nullptr;
    }
    m_changed.notify_all();
    ServeEventsUntil([this] { return m_exchangeDone; });
    std::exception_ptr raised;
    {
        std::lock_guard lock(m_mutex);
        raised = m_raised;
    }
    if (raised) std::rethrow_exception(raised);
}

void TerminalSequence::Work() {
    std::optional<MainControlLock> deviceLock;
    if (m_mode.holdDeviceLock) {
        deviceLock.emplace(m_control);
        std::lock_guard lock(m_mutex);
        m_waitsStoppable = true;
        if (m_cancel) m_control.StopWaits();
    }
    {
        ItemWatcher watcher(*this);
        const TransferProgressScope scope(watcher);
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_exchange || m_ending; });
            if (!m_exchange) break;
            const std::function<void()> exchange = std::move(m_exchange);
            m_exchange = nullptr;
            lock.unlock();
            std::exception_ptr raised;
            try {
                exchange();
            } catch (...) {
                raised = std::current_exception();
            }
            // Whatever the stopped wait left the exchange raising, it ended by the Cancel.
            if (raised && m_control.StoppedAWait()) {
                m_cancelEndedAWait = true;
                raised = std::make_exception_ptr(kCodeCancelled);
            }
            lock.lock();
            m_raised = raised;
            m_exchangeDone = true;
            m_changed.notify_all();
            WakeGuiThread();
        }
    }
    if (deviceLock) {
        {
            std::lock_guard lock(m_mutex);
            m_waitsStoppable = false;
        }
        // Before the device lock goes to the status poll, whose waits are not ours to stop.
        m_control.ResumeWaits();
    }
    deviceLock.reset();
    std::lock_guard lock(m_mutex);
    m_workerEnded = true;
    m_changed.notify_all();
    WakeGuiThread();
}

void TerminalSequence::WakeGuiThread() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_loop) m_loop->quit();
        },
        Qt::QueuedConnection);
}

void TerminalSequence::ServeEventsUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    m_loop = &loop;
    const QEventLoop::ProcessEventsFlags flags =
        m_mode.userInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (done()) break;
        }
        // -1: the application is quitting and runs no event loop any more; the worker ends
        // without the GUI thread, since every wait of an exchange ends.
        if (loop.exec(flags) == -1) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, done);
            break;
        }
    }
    m_loop = nullptr;
}

void RunBesideGuiThread(MainControl& control, std::function<void()> work) {
    TerminalSequence sequence(control, {.holdDeviceLock = false, .userInput = false});
    sequence.Run(std::move(work));
}

}  // namespace pst
