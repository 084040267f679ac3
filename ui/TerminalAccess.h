#pragma once

#include <cstdint>
#include <functional>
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

    // Runs a terminal action under the device lock; the code it raised, or 0 when it succeeded.
    template <class Action>
    uint32_t Locked(Action&& action) const {
        try {
            const UiDeviceLock lock = Lock();
            action();
            return 0;
        } catch (uint32_t code) {
            return code;
        }
    }
    // The same with the wait cursor: for an exchange that shows nothing while it runs.
    template <class Action>
    uint32_t Run(Action&& action) const {
        const WaitCursor wait;
        return Locked(std::forward<Action>(action));
    }

private:
    MainControl* m_control;
    GuiDispatcher* m_dispatcher;
    ResultDisplay m_showResult;
};

}  // namespace pst
