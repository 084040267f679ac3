#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "sim/TerminalState.h"

namespace pst::sim {

inline constexpr size_t kPrlWriteFragmentSize = 125;
inline constexpr size_t kPrlWriteReplySize = 3;
inline constexpr size_t kPrlReadRequestSize = 2;
inline constexpr size_t kPrlReadReplySize = 127;
inline constexpr uint32_t kPrlFragmentBits = 960;

// PRL write status (first reply byte).
enum PrlWriteStatus : uint8_t {
    kPrlWriteDone = 0,
    kPrlWriteNvFailure = 1,  // the NV status follows
    kPrlWriteBadOrder = 2,
    kPrlWriteTooLong = 3,
};
inline constexpr uint8_t kPrlReadData = 2;     // read status: a fragment follows
inline constexpr uint8_t kPrlReadFailure = 1;  // read status: the NV status tells why

// Takes a PRL in numbered fragments and hands the stored one out the same way. A write starts
// at fragment 0; a fragment out of order ends the write, and the next one must start again.
class PrlTransfer {
public:
    using WriteReply = std::array<uint8_t, kPrlWriteReplySize>;
    using ReadReply = std::array<uint8_t, kPrlReadReplySize>;

    // `stored` is replaced when the fragment without the more flag arrives.
    WriteReply Write(std::span<const uint8_t, kPrlWriteFragmentSize> fragment, Prl& stored);
    static ReadReply Read(std::span<const uint8_t, kPrlReadRequestSize> request, const Prl& stored);
    void Abort() { m_writing = false; }

private:
    bool m_writing = false;
    uint8_t m_nextSequence = 0;
    Prl m_incoming;
};

}  // namespace pst::sim
