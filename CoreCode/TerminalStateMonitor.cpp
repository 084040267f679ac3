/*
 * Asks the attached link for the terminal's mode and reports it only when it differs from the
 * remembered state. Attach must succeed before a query can be sent, and the link is held as a
 * plain pointer, so it must outlive its use here.
 */
#include "CoreCode/TerminalStateMonitor.h"

#include "CoreCode/DiagPackets.h"
#include "CoreCode/HOST_CardPort.h"
#include "CoreCode/HOST_HDLC.h"

namespace pst {
bool TerminalStateMonitor::Refused() const { return IsRefusal(m_queryError); }

bool TerminalStateMonitor::Attach(HdlcLink* link) {
    if (!link) {
        m_error = kErrorNoLink;
        return false;
    }
    m_link = link;
    m_attached = 1;
    return true;
}

void TerminalStateMonitor::CheckPresence() {
    const int code = FindCardPort(nullptr);
    m_error = code == kCardPortNotFound ? 0 : code;
}

int TerminalStateMonitor::QueryMode() {
    if (!m_attached) {
        m_error = kErrorNotAttached;
        m_queryError = kErrorNotAttached;
        return kNoAnswer;
    }
    std::array<uint8_t, diag::kModeQueryAnswerSize> reply{};
    int length = 0;
    const auto& request = diag::kModeQueryRequest;
    if (!m_link->Send(2, request.data(), static_cast<int>(request.size())) ||
        !m_link->ReceivePacket(diag::MakerHeader(diag::kModeQueryCommand), reply.data(),
                               static_cast<int>(reply.size()), length, m_answerWaitMs)) {
        m_queryError = m_link->GetLastError();
        return kNoAnswer;
    }
    m_queryError = 0;
    // An answer that cannot be parsed gives kNoAnswer with a query error of 0, unlike a failed
    // exchange.
    return diag::ParseModeQuery(reply).value_or(kNoAnswer);
}

int TerminalStateMonitor::Check() {
    // Runs first because it overwrites m_error, which QueryMode may then set to kErrorNotAttached.
    CheckPresence();
    const int state = QueryMode();
    if (state == m_state) return kUnchanged;
    m_state = state;
    return state;
}

}  // namespace pst
