#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace pst {

class HdlcLink;

// What became of a packet sent to the download boot loader.
struct BootAnswer {
    enum class Kind {
        kAcknowledged,
        kRefused,  // a Nak: `code` is the task's code for its reason
        kSilent,   // no answer to any of the tries
        kFailed,   // the link failed: `code` is its error
    };
    Kind kind = Kind::kSilent;
    uint32_t code = 0;
};

// How long one try waits: `ackWaits` times for the acknowledgement, then once more for a Nak.
struct BootAckTiming {
    int ackWaits = 3;
    uint32_t ackWaitMs = 1000;
};

// The boot loader's send-and-acknowledge, for the download and for the command line's reset.
class BootPacketSender {
public:
    // `checkpoint` runs before each send and each wait; it throws to end the exchange (a cancel).
    explicit BootPacketSender(HdlcLink& link, std::function<void()> checkpoint = {},
                              BootAckTiming timing = {})
        : m_link(link), m_checkpoint(std::move(checkpoint)), m_timing(timing) {}

    // Sends the packet until it is acknowledged, at most `tries` times: a Nak or silence sends it
    // again; a failed link ends at once.
    BootAnswer Send(std::span<const uint8_t> packet, int tries);

private:
    BootAnswer AwaitAck();
    void Checkpoint() const {
        if (m_checkpoint) m_checkpoint();
    }

    HdlcLink& m_link;
    std::function<void()> m_checkpoint;
    BootAckTiming m_timing;
};

}  // namespace pst
