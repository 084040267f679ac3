#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "CoreCode/MainControl.h"
#include "logging/TextIds.h"

class QEventLoop;

namespace pst {

// A terminal sequence of a tool window, run beside the GUI thread. A worker thread runs the
// exchanges the GUI thread hands it, one at a time; meanwhile the GUI thread keeps serving
// events (the window repaints, the status poll's updates are shown, Cancel can be pressed) and
// goes on with the exchange's results once it has ended. Holding the device lock, the worker
// takes it first and keeps it until the sequence ends, so that the status poll waits for the
// whole sequence. Cancel stops the sequence before the next NV item of a parameter transfer,
// and ends at once a wait for an answer that the terminal does not give.
class TerminalSequence : public QObject {
    Q_OBJECT

public:
    struct Mode {
        bool holdDeviceLock = true;
        // Off for a short wait that must not be interrupted (the port reconnect): input waits.
        bool userInput = true;
    };

    TerminalSequence(MainControl& control, Mode mode);
    // Ends the worker (which releases the device lock) and joins it, serving events meanwhile.
    ~TerminalSequence() override;
    TerminalSequence(const TerminalSequence&) = delete;
    TerminalSequence& operator=(const TerminalSequence&) = delete;

    // GUI thread: runs the exchange on the worker and returns when it has ended, raising on this
    // thread what it raised (kCodeSequenceCancelled once a Cancel stopped it). One at a time.
    void Run(std::function<void()> exchange);

    // Any thread: the sequence stops before its next item, or at once while it waits for an
    // answer.
    void Cancel();
    bool CancelRequested() const { return m_cancel; }
    // After Run: the item before which a Cancel stopped the sequence (from 1), 0 when none did;
    // and how many items were expected then.
    size_t StoppedBeforeItem() const { return m_stoppedBefore; }
    size_t ExpectedItems() const { return m_expected; }
    // The last item that began to move (from 1), 0 before the first.
    size_t ItemReached() const { return m_reached; }
    // After Run: whether a Cancel ended a wait for the terminal's answer, which never came; the
    // item then waited for is ItemReached (0: before the first item).
    bool CancelEndedAWait() const { return m_cancelEndedAWait; }

    // Raised by an exchange that a Cancel stopped; a text number too.
    static constexpr uint32_t kCodeCancelled = text_id::SEQUENCE_CANCELLED;

signals:
    // On the GUI thread: the item that moves now (from 1) and how many are expected in all.
    void progressed(int item, int expected);

private:
    class ItemWatcher;

    void Work();
    // Serves events until `done` says the worker has got that far.
    void ServeEventsUntil(const std::function<bool()>& done);
    void WakeGuiThread();

    MainControl& m_control;
    const Mode m_mode;
    std::atomic<bool> m_cancel{false};
    std::atomic<size_t> m_stoppedBefore{0};
    std::atomic<size_t> m_expected{0};
    std::atomic<size_t> m_reached{0};
    std::atomic<bool> m_cancelEndedAWait{false};

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_exchange;  // the exchange handed over, empty once taken
    bool m_exchangeDone = false;
    std::exception_ptr m_raised;
    bool m_ending = false;
    bool m_workerEnded = false;
    bool m_waitsStoppable = false;  // the worker holds the device lock, so its waits are its own
    QEventLoop* m_loop = nullptr;   // GUI thread only
    std::thread m_worker;
};

// Runs work that waits on the core's threads (opening or closing the link, a reconnect) beside
// the GUI thread, which keeps repainting meanwhile but holds the user's input until it ends.
void RunBesideGuiThread(MainControl& control, std::function<void()> work);

}  // namespace pst
