#include "download/BootPacketSender.h"

#include "CoreCode/HOST_HDLC.h"
#include "download/DownloadPackets.h"

namespace pst {
namespace {

uint32_t FailureOf(const HdlcLink& link) {
    const int code = link.GetLastError();
    return static_cast<uint32_t>(code != 0 ? code : kLinkTimeout);
}

}  // namespace

BootAnswer BootPacketSender::Send(std::span<const uint8_t> packet, int tries) {
    BootAnswer answer;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        Checkpoint();
        if (!m_link.Send(2, packet.data(), static_cast<int>(packet.size())))
            return {BootAnswer::Kind::kFailed, FailureOf(m_link)};
        answer = AwaitAck();
        if (answer.kind == BootAnswer::Kind::kAcknowledged ||
            answer.kind == BootAnswer::Kind::kFailed)
            return answer;
    }
    return answer;
}

BootAnswer BootPacketSender::AwaitAck() {
    uint8_t answer[dload::kNakSize] = {};
    int length = 0;
    for (int wait = 0; wait < m_timing.ackWaits; ++wait) {
        Checkpoint();
        if (m_link.Receive(answer, dload::kAckSize, length, dload::kAckKey, m_timing.ackWaitMs))
            return {BootAnswer::Kind::kAcknowledged, 0};
        if (m_link.GetLastError() != kLinkTimeout)
            return {BootAnswer::Kind::kFailed, FailureOf(m_link)};
    }
    Checkpoint();
    if (m_link.Receive(answer, dload::kNakSize, length, dload::kNakKey, m_timing.ackWaitMs))
        return {BootAnswer::Kind::kRefused,
                dload::NakErrorCode(dload::ParseNakReason({answer, static_cast<size_t>(length)}))};
    if (m_link.GetLastError() != kLinkTimeout)
        return {BootAnswer::Kind::kFailed, FailureOf(m_link)};
    return {BootAnswer::Kind::kSilent, kLinkTimeout};
}

}  // namespace pst
