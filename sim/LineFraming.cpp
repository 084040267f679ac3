#include "sim/LineFraming.h"

#include <array>

namespace pst::sim {
namespace {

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
    PutStuffed(frame, static_cast<uint8_t>(check & 0xFF));
    PutStuffed(frame, static_cast<uint8_t>(check >> 8));
    frame.push_back(kFrameFlag);
    return frame;
}

void FrameReader::Take(std::span<const uint8_t> bytes, const PacketSink& onPacket) {
    for (const uint8_t b : bytes) {
        if (b == kFrameFlag) {
            EndFrame(onPacket);
            continue;
        }
        if (m_discarding) continue;
        if (b == kFrameEscape && !m_escaped) {
            m_escaped = true;
            continue;
        }
        if (m_frame.size() == kMaxFrameBytes) {
            m_discarding = true;
            continue;
        }
        m_frame.push_back(m_escaped ? static_cast<uint8_t>(b ^ kEscapeFlip) : b);
        m_escaped = false;
    }
}

void FrameReader::EndFrame(const PacketSink& onPacket) {
    const bool whole = !m_discarding && !m_escaped && m_frame.size() > 2;
    if (whole) {
        const std::span<const uint8_t> packet(m_frame.data(), m_frame.size() - 2);
        const uint16_t sent =
            static_cast<uint16_t>(m_frame[m_frame.size() - 2] | (m_frame.back() << 8));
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
