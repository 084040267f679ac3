#pragma once

#include <atomic>
#include <cstdint>

#include "logging/TextIds.h"

namespace pst {

class HdlcLink;

// Asks the terminal which mode it runs in: 1 application, 2 download boot loader, 3 waiting for
// a forced download, 4 no usable answer; Check returns 5 when the state has not changed.
class TerminalStateMonitor {
public:
    enum State : int {
        kUnknown = 0,
        kApplication = 1,
        kBootLoader = 2,
        kForcedDownload = 3,
        kNoAnswer = 4,
        kUnchanged = 5,
    };
    static constexpr int kErrorNoLink = text_id::ERR_NO_LINK;
    static constexpr int kErrorNotAttached = text_id::ERR_MONITOR_NOT_ATTACHED;

    bool Attach(HdlcLink* link);
    int Check();
    int GetState() const { return m_state; }
    void SetState(int state) { m_state = state; }
    int GetLastError() const { return m_error; }

    // The mode query alone: 1, 2, 3, or 4 for no usable answer.
    int QueryMode();
    // What the last mode query met: 0 an answer, 103 silence, 1000-1006 a refusal (the terminal
    // answered with an error response), or the port's code.
    int QueryError() const { return m_queryError; }
    bool Refused() const;
    // How long the mode query waits for its answer; the protocol's 1000 ms unless shortened.
    void SetAnswerWait(uint32_t ms) { m_answerWaitMs = ms; }

private:
    void CheckPresence();

    std::atomic<int> m_attached{0};
    std::atomic<int> m_error{0};
    std::atomic<int> m_queryError{0};
    std::atomic<uint32_t> m_answerWaitMs{1000};
    std::atomic<int> m_state{kUnknown};
    HdlcLink* m_link = nullptr;
};

}  // namespace pst
