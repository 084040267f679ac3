/*
 * Turns packets into stuffed, checked frames and turns line bytes back into packets. EncodeFrame
 * stuffs the packet and its check, then closes with a bare flag. In the other direction Take
 * splits the input into plain runs and special bytes, Append collects the unstuffed bytes, and
 * EndFrame verifies the check at a flag. The reader's state lasts between calls to Take, so a
 * frame may be split anywhere, even right after an escape.
 */
#include "sim/LineFraming.h"

#include <algorithm>
#include <array>

namespace pst::sim {
namespace {

// Runs each byte value through eight shift steps ahead of time, so FrameCheck needs one lookup per
// byte. 0x8408 is 0x1021 with its bits reversed, as the register shifts right.
constexpr std::array<uint16_t, 256> MakeCheckTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned r = byte;
        for (int bit = 0; bit < 8; ++bit) r = (r >> 1) ^ ((r & 1u) ? 0x8408u : 0u);
        table[byte] = static_cast<uint16_t>(r);
    }
    return table;
}

constexpr auto kCheckTable = MakeCheckTable();

// A flag 7E goes out as 7D 5E and an escape 7D as 7D 5D, so a bare 7E can only mean the end of a
// frame.
void PutStuffed(std::vector<uint8_t>& out, uint8_t byte) {
    if (byte == kFrameFlag || byte == kFrameEscape) {
        out.push_back(kFrameEscape);
        out.push_back(static_cast<uint8_t>(byte ^ kEscapeFlip));
    } else {
        out.push_back(byte);
    }
}

}  // namespace

uint16_t FrameCheck(std::span<const uint8_t> bytes) {
    uint16_t r = 0xFFFF;
    for (const uint8_t b : bytes) r = static_cast<uint16_t>((r >> 8) ^ kCheckTable[(r ^ b) & 0xFF]);
    return static_cast<uint16_t>(~r);
}

std::vector<uint8_t> EncodeFrame(std::span<const uint8_t> packet, uint16_t check) {
    std::vector<uint8_t> frame;
    frame.reserve(packet.size() + packet.size() / 8 + 8);
    for (const uint8_t b : packet) PutStuffed(frame, b);
    // The check bytes are stuffed as well, since either may equal a flag or an escape.
    PutStuffed(frame, static_cast<uint8_t>(check & 0xFF));
    PutStuffed(frame, static_cast<uint8_t>(check >> 8));
    frame.push_back(kFrameFlag);
    return frame;
}

void FrameReader::Take(std::span<const uint8_t> bytes, const PacketSink& onPacket) {
    const uint8_t* p = bytes.data();
    const uint8_t* const end = p + bytes.size();
    while (p < end) {
        // After an escape the next byte must go through TakeByte alone to be flipped back, so the
        // run search is skipped.
        if (!m_escaped) {
            // The bytes up to the next flag or escape go in as one run.
            const uint8_t* special = std::find_if(
                p, end, [](uint8_t b) { return b == kFrameFlag || b == kFrameEscape; });
            Append({p, special});
            p = special;
            if (p == end) break;
        }
        TakeByte(*p++, onPacket);
    }
}

void FrameReader::TakeByte(uint8_t byte, const PacketSink& onPacket) {
    // The flag test comes first, so a flag ends the frame even after an escape. m_escaped is then
    // still set, which tells EndFrame to drop the frame.
    if (byte == kFrameFlag) {
        EndFrame(onPacket);
    } else if (byte == kFrameEscape && !m_escaped) {
        m_escaped = true;
    } else {
        const uint8_t plain = m_escaped ? static_cast<uint8_t>(byte ^ kEscapeFlip) : byte;
        m_escaped = false;
        Append({&plain, 1});
    }
}

void FrameReader::Append(std::span<const uint8_t> run) {
    // Once a frame is too long, the rest is ignored up to the next flag, so its tail is not taken
    // for a new frame.
    if (m_discarding) return;
    if (m_frame.size() + run.size() > kMaxFrameBytes) {
        m_discarding = true;
        return;
    }
    m_frame.insert(m_frame.end(), run.begin(), run.end());
}

void FrameReader::EndFrame(const PacketSink& onPacket) {
    const bool whole = !m_discarding && !m_escaped && m_frame.size() > 2;
    if (whole) {
        const std::span<const uint8_t> packet(m_frame.data(), m_frame.size() - 2);
        const uint16_t sent =
            static_cast<uint16_t>(m_frame[m_frame.size() - 2] | (m_frame.back() << 8));
        // The packet is a view into m_frame, which Reset clears next, so the sink must copy what
        // it wants to keep.
        if (FrameCheck(packet) == sent) onPacket(packet);
    }
    Reset();
}

void FrameReader::Reset() {
    m_frame.clear();
    m_escaped = false;
    m_discarding = false;
}

}  // namespace pst::sim
