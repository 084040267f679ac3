/*
 * Sends one packet over the HDLC link and turns what comes back into a single Answer. Send passes
 * the packet's first byte to AwaitAck, which polls the receive queue under three keys:
 * acknowledgement, Nak and the packet's own code. The link's last error tells silence from a
 * broken line. DropLateAnswers has to run before a repeat, not after it, or it could discard the
 * new answer.
 */
#include "download/BootPacketSender.h"

#include <optional>

#include "CoreCode/ErrorText.h"
#include "CoreCode/HOST_HDLC.h"
#include "download/DloadWords.h"
#include "download/DownloadPackets.h"
#include "logging/TextTable.h"

namespace pst {

using namespace dload_words;

namespace {

constexpr int kAckWaits = 3;

}  // namespace

BootPacketSender::Answer BootPacketSender::Send(std::span<const uint8_t> packet) {
    if (packet.empty()) return {};
    if (!m_link.Send(2, packet.data(), static_cast<int>(packet.size()))) {
        const int code = m_link.GetLastError();
        // Code 0 means acknowledged, so a failed send that left no error is reported as a timeout.
        return {static_cast<uint32_t>(code != 0 ? code : kLinkTimeout), {}};
    }
    return AwaitAck(packet[0]);
}

void BootPacketSender::DropLateAnswers() {
    uint8_t answer[dload::kNakSize] = {};
    int length = 0;
    while (m_link.Receive(answer, sizeof answer, length, dload::kAckKey, 0)) {
    }
    while (m_link.Receive(answer, sizeof answer, length, dload::kNakKey, 0)) {
    }
}

BootPacketSender::Answer BootPacketSender::AwaitAck(uint8_t packetCode) {
    uint8_t answer[dload::kNakSize] = {};
    int length = 0;
    const auto nak = [&]() -> Answer {
        const uint16_t reason = dload::ParseNakReason({answer, static_cast<size_t>(length)});
        const uint32_t code = dload::NakErrorCode(reason);
        return {code, Words(kTextNakAnswer, {reason, TextTable::Instance().Text(code)})};
    };
    // An error response repeats the refused packet behind its code.
    const auto refusal = [&]() -> std::optional<Answer> {
        // A refusal shows up as a failed receive whose error IsRefusal accepts; a successful
        // receive under this key is not one.
        if (m_link.Receive(answer, sizeof answer, length, MakeMatchKey(packetCode), 0) ||
            !IsRefusal(m_link.GetLastError()))
            return std::nullopt;
        const auto code = static_cast<uint32_t>(m_link.GetLastError());
        return Answer{code, Words(kTextErrorAnswer, {ErrorText(code)})};
    };
    // Complete silence costs four waits, three here and one for the Nak below: about 4 seconds
    // with m_ackWaitMs at 1000.
    for (int wait = 0; wait < kAckWaits; ++wait) {
        Checkpoint();
        if (m_link.Receive(answer, dload::kAckSize, length, dload::kAckKey, m_ackWaitMs)) return {};
        // Only a timeout is worth another wait; a different line error ends the exchange at once.
        if (m_link.GetLastError() != kLinkTimeout)
            return {static_cast<uint32_t>(m_link.GetLastError()), {}};
        // A refusal waits in the queue under another key than the acknowledgement's.
        if (m_link.Receive(answer, dload::kNakSize, length, dload::kNakKey, 0)) return nak();
        if (auto refused = refusal()) return *refused;
    }
    Checkpoint();
    if (m_link.Receive(answer, dload::kNakSize, length, dload::kNakKey, m_ackWaitMs)) return nak();
    if (m_link.GetLastError() != kLinkTimeout)
        return {static_cast<uint32_t>(m_link.GetLastError()), {}};
    if (auto refused = refusal()) return *refused;
    return {uint32_t{kLinkTimeout}, Words(kTextNothingAnswered)};
}

}  // namespace pst
