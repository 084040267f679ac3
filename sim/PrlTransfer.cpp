/*
 * Moves a PRL in fragments of up to 960 bits. Write gathers fragments in m_incoming and replaces
 * the stored PRL only when the last one arrives, so a broken transfer leaves the old one intact.
 * Read keeps no state: it works out the fragment's place from the sequence number alone, so
 * fragments may be asked for in any order or repeated.
 */
#include "sim/PrlTransfer.h"

#include <algorithm>

#include "sim/ByteFields.h"

namespace pst::sim {
namespace {

constexpr uint8_t kMaxNam = 1;

PrlTransfer::WriteReply WriteReplyOf(uint8_t status, uint16_t nvStatus = kNvDone) {
    PrlTransfer::WriteReply reply{status};
    PutLe16(reply, 1, nvStatus);
    return reply;
}

}  // namespace

PrlTransfer::WriteReply PrlTransfer::Write(std::span<const uint8_t, kPrlWriteFragmentSize> fragment,
                                           Prl& stored) {
    const uint8_t sequence = fragment[0];
    const bool more = fragment[1] != 0;
    const uint8_t nam = fragment[2];
    const uint16_t bits = GetLe16(fragment, 3);
    // Only the last fragment may end inside a byte, so the stored bytes stay contiguous.
    if (nam > kMaxNam || bits > kPrlFragmentBits || (more && bits % 8 != 0)) {
        m_writing = false;
        return WriteReplyOf(kPrlWriteNvFailure, kNvBadParameter);
    }
    // Fragment 0 starts over even in the middle of a write, discarding what was gathered.
    if (sequence == 0) {
        m_writing = true;
        m_nextSequence = 0;
        m_incoming = {};
    }
    if (!m_writing || sequence != m_nextSequence) {
        m_writing = false;
        return WriteReplyOf(kPrlWriteBadOrder);
    }
    // Rounded up to whole bytes: a last fragment of 13 bits brings 2 bytes, while the bit count
    // grows by 13.
    const size_t bytes = (bits + 7u) / 8u;
    if (m_incoming.data.size() + bytes > kMaxPrlBytes) {
        m_writing = false;
        return WriteReplyOf(kPrlWriteTooLong);
    }
    const auto payload = fragment.subspan(5, bytes);
    m_incoming.data.insert(m_incoming.data.end(), payload.begin(), payload.end());
    m_incoming.bits += bits;
    ++m_nextSequence;
    if (!more) {
        stored = std::move(m_incoming);
        m_incoming = {};
        m_writing = false;
    }
    return WriteReplyOf(kPrlWriteDone);
}

PrlTransfer::ReadReply PrlTransfer::Read(std::span<const uint8_t, kPrlReadRequestSize> request,
                                         const Prl& stored) {
    const uint8_t sequence = request[0];
    const uint8_t nam = request[1];
    // The reply begins as a failure, and the early returns just add the NV status that explains
    // it. The sequence number is echoed in both cases.
    ReadReply reply{};
    reply[0] = kPrlReadFailure;
    reply[3] = sequence;
    if (nam > kMaxNam) {
        PutLe16(reply, 1, kNvBadParameter);
        return reply;
    }
    if (stored.bits == 0) {
        PutLe16(reply, 1, kNvNotActive);
        return reply;
    }
    // Fragments start on a byte boundary because 960 is a multiple of 8. For a PRL of 2000 bits,
    // fragment 2 starts at bit 1920, or byte 240, and carries the last 80 bits with the more flag
    // 0; fragment 3 would start at 2880 and is refused.
    const uint32_t first = sequence * kPrlFragmentBits;
    if (first >= stored.bits) {
        PutLe16(reply, 1, kNvBadParameter);
        return reply;
    }
    const uint32_t bits = std::min(kPrlFragmentBits, stored.bits - first);
    reply[0] = kPrlReadData;
    reply[4] = first + bits < stored.bits ? 1 : 0;
    PutLe16(reply, 5, static_cast<uint16_t>(bits));
    const auto from = stored.data.begin() + first / 8;
    std::copy(from, from + (bits + 7) / 8, reply.begin() + 7);
    return reply;
}

}  // namespace pst::sim
