#include "CoreCode/TerminalStateMonitor.h"

#include "CoreCode/HOST_CardPort.h"
#include "CoreCode/HOST_HDLC.h"

namespace pst {
namespace {

constexpr uint8_t kModeQuery[] = {0x4B, 0xC9, 0x84, 0xFF};
constexpr uint32_t kModeQueryTimeoutMs = 1000;

}  // namespace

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
        return kNoAnswer;
    }
    uint8_t reply[10] = {};
    int length = 0;
    if (!m_link->Send(2, kModeQuery, sizeof kModeQuery) ||
        !m_link->ReceivePacket(PacketHeader::Subsystem(0x4B, 0xC9, 0xFF84), reply, sizeof reply,
                               length, kModeQueryTimeoutMs))
        return kNoAnswer;
    if (reply[0] >= kApplication && reply[0] <= kForcedDownload) return reply[0];
    return kNoAnswer;
}

int TerminalStateMonitor::Check() {
    CheckPresence();
    const int state = QueryMode();
    if (state == m_state) return kUnchanged;
    m_state = state;
    return state;
}

}  // namespace pst
