#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "CoreCode/MainControl.h"
#include "ui/GuiDispatcher.h"
#include "ui/UiDeviceLock.h"

namespace pst {

class CToolApp;

// The wait cursor for a scope.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Runs a tool window's terminal exchanges beside the GUI thread, showing their progress.
class ISequenceRunner {
public:
    virtual ~ISequenceRunner() = default;
    // GUI thread: returns once the exchange has ended, raising here what it raised.
    virtual void RunExchange(const std::function<void()>& exchange) = 0;
    // The words for a write of the running sequence that failed part-way; empty before its
    // first item.
    virtual std::string PartlyWritten() const = 0;
};

// What the service parameter window needs of the application: the main control object, the
// device lock as the GUI thread takes it, and the display of a DIAG or NV result code.
class TerminalAccess {
public:
    using ResultDisplay = std::function<void(int result)>;

    TerminalAccess(MainControl& control, GuiDispatcher& dispatcher, ResultDisplay showResult)
        : m_control(&control), m_dispatcher(&dispatcher), m_showResult(std::move(showResult)) {}
    static TerminalAccess OfApp(CToolApp& app);

    MainControl& Control() const { return *m_control; }
    // The terminal actions need a terminal in its application state.
    bool IsReady() const {
        return m_control->GetTerminalState() == TerminalStateMonitor::kApplication;
    }
    // Held around each terminal action.
    UiDeviceLock Lock() const { return UiDeviceLock(*m_control, *m_dispatcher); }
    void ShowResultCode(int result) const {
        if (m_showResult) m_showResult(result);
    }

    // What the failed write of the running sequence left behind; empty outside a sequence.
    std::string PartlyWritten() const {
        return m_runner ? m_runner->PartlyWritten() : std::string();
    }

    // Copies made after this hand their terminal actions to the runner (the window's).
    void SetSequenceRunner(ISequenceRunner* runner) { m_runner = runner; }

    // Runs a terminal action under the device lock, beside the GUI thread when a runner is set;
    // the code it raised, or 0 when it succeeded.
    template <class Action>
    uint32_t Locked(Action&& action) const {
        try {
            if (m_runner) {
                m_runner->RunExchange([&action] { action(); });
            } else {
                const UiDeviceLock lock = Lock();
                action();
            }
            return 0;
        } catch (uint32_t code) {
            return code;
        }
    }
    // The same with the wait cursor while the GUI thread itself waits.
    template <class Action>
    uint32_t Run(Action&& action) const {
        if (m_runner) return Locked(std::forward<Action>(action));
        const WaitCursor wait;
        return Locked(std::forward<Action>(action));
    }

private:
    MainControl* m_control;
    GuiDispatcher* m_dispatcher;
    ResultDisplay m_showResult;
    ISequenceRunner* m_runner = nullptr;
};

}  // namespace pst
