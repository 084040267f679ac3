// Waiting for a terminal that restarts: the looks at it, paced and bounded.
#include <algorithm>
#include <vector>

#include "CoreCode/MainControl.h"
#include "CoreCode/platform/Tick.h"
#include "logging/TextIds.h"

namespace pst {

// Returns the last state seen, wanted or not, so the caller must compare it. At least one look is
// taken, even with withinMs at 0.
int MainControl::AwaitTerminalState(std::initializer_list<int> wanted, uint32_t withinMs,
                                    const StopCheck& stopped) {
    const uint64_t deadline = TickCount64() + withinMs;
    TerminalStateMonitor monitor;
    monitor.Attach(&m_link);
    monitor.SetAnswerWait(m_timing.modeQueryMs);
    int state = TerminalStateMonitor::kNoAnswer;
    for (;;) {
        const uint64_t lookStart = TickCount64();
        {
            // Held for the look alone, so other users of the object can get in during the pause.
            MainControlLock lock(*this);
            state = monitor.QueryMode();
        }
        m_lastError = monitor.QueryError();
        if (std::find(wanted.begin(), wanted.end(), state) != wanted.end()) {
            m_lastError = 0;
            return state;
        }
        // A refusal is the terminal's answer: asking again changes nothing.
        if (monitor.Refused()) return state;
        // An unwanted state is still an answer, so no link error is left behind.
        if (state != TerminalStateMonitor::kNoAnswer) m_lastError = 0;
        if (m_lastError == kLinkWaitStopped) return state;
        if (stopped && stopped()) {
            m_lastError = kLinkWaitStopped;
            return state;
        }
        const uint64_t now = TickCount64();
        if (now >= deadline) {
            if (state == TerminalStateMonitor::kNoAnswer && !m_lastError)
                m_lastError = kLinkTimeout;
            return state;
        }
        // Never faster than one look a round, however fast the terminal says no.
        const uint64_t next = std::min(lookStart + m_timing.stateRoundMs, deadline);
        if (next > now) SleepMs(static_cast<uint32_t>(next - now));
    }
}

// Asks for two proofs: the application state and then an answered status query. If the second is
// missing, both are sought again within the same deadline.
bool MainControl::WaitUntilBack(uint32_t withinMs, const StopCheck& stopped) {
    const uint64_t deadline = TickCount64() + withinMs;
    for (;;) {
        const uint64_t now = TickCount64();
        // Avoids unsigned wrap once the deadline has passed; 0 still allows one look.
        const uint32_t left = deadline > now ? static_cast<uint32_t>(deadline - now) : 0;
        if (AwaitTerminalState({TerminalStateMonitor::kApplication}, left, stopped) !=
            TerminalStateMonitor::kApplication)
            return false;
        uint8_t status[diag::kStatusBodySize] = {};
        const uint64_t lookStart = TickCount64();
        {
            MainControlLock lock(*this);
            if (DIAG_QueryStatus(status)) return true;
        }
        // A refusal or a stopped wait ends it; other errors, such as a time-out, lead to another
        // round.
        if (IsRefusal(m_lastError) || m_lastError == kLinkWaitStopped) return false;
        if (stopped && stopped()) {
            m_lastError = kLinkWaitStopped;
            return false;
        }
        if (TickCount64() >= deadline) return false;
        const uint64_t next = std::min(lookStart + m_timing.stateRoundMs, deadline);
        const uint64_t after = TickCount64();
        if (next > after) SleepMs(static_cast<uint32_t>(next - after));
    }
}

}  // namespace pst
