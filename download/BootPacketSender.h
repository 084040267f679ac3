#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace pst {

class HdlcLink;

// The boot loader's send-and-acknowledge, for the download and for the command line's reset: one
// packet sent, its acknowledgement, Nak or error response awaited.
class BootPacketSender {
public:
    // What the terminal answered a packet: code 0 for an acknowledgement, else the failure's code
    // (a Nak's, a refusal's, kLinkTimeout for silence, the line's error) with the answer in words.
    struct Answer {
        uint32_t code = 0;
        std::string words;
    };

    // Each of the waits for the acknowledgement lasts `ackWaitMs`; `checkpoint` runs before each
    // and throws to end the exchange (a cancel).
    BootPacketSender(HdlcLink& link, uint32_t ackWaitMs, std::function<void()> checkpoint = {})
        : m_link(link), m_ackWaitMs(ackWaitMs), m_checkpoint(std::move(checkpoint)) {}

    // Sends the packet once and awaits its answer; a failed send is the line's error.
    Answer Send(std::span<const uint8_t> packet);
    // The answer to a packet sent with code `packetCode`.
    Answer AwaitAck(uint8_t packetCode);
    // Drops answers that came late to an earlier try, so that none stands for the next one.
    void DropLateAnswers();

private:
    void Checkpoint() const {
        if (m_checkpoint) m_checkpoint();
    }

    HdlcLink& m_link;
    uint32_t m_ackWaitMs;
    std::function<void()> m_checkpoint;
};

}  // namespace pst
