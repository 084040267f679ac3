#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace pst::sim {

// The terminal's end of the line framing: each packet is followed by its frame check (CRC-16/X-25,
// low byte first) and a closing flag; flags and escapes inside are sent as an escape and the byte
// with bit 5 flipped. The host has a framer of its own; this one is written apart from it on
// purpose, so that every exchange with the virtual terminal checks one against the other.
inline constexpr uint8_t kFrameFlag = 0x7E;
inline constexpr uint8_t kFrameEscape = 0x7D;
inline constexpr uint8_t kEscapeFlip = 0x20;
// The longest frame the terminal takes, unstuffed with its frame check; longer ones are dropped.
inline constexpr size_t kMaxFrameBytes = 66560;

// CRC-16/X-25: reflected polynomial 0x1021, register starting at 0xFFFF, complemented at the end.
uint16_t FrameCheck(std::span<const uint8_t> bytes);

// The frame of a packet, closing flag included. `check` is the frame check sent; a fault passes a
// wrong one.
std::vector<uint8_t> EncodeFrame(std::span<const uint8_t> packet, uint16_t check);
inline std::vector<uint8_t> EncodeFrame(std::span<const uint8_t> packet) {
    return EncodeFrame(packet, FrameCheck(packet));
}

// Cuts the bytes coming off the line into frames and hands on the packet of each frame whose check
// is right. Frames may arrive in any number of pieces. An escape followed by a flag aborts the
// frame; empty frames, frames too short to hold a check and frames longer than kMaxFrameBytes are
// dropped.
class FrameReader {
public:
    using PacketSink = std::function<void(std::span<const uint8_t> packet)>;

    FrameReader() { m_frame.reserve(kMaxFrameBytes); }
    void Take(std::span<const uint8_t> bytes, const PacketSink& onPacket);
    // Forgets a frame under way.
    void Reset();

private:
    // A flag, an escape or the byte after an escape.
    void TakeByte(uint8_t byte, const PacketSink& onPacket);
    void Append(std::span<const uint8_t> run);
    void EndFrame(const PacketSink& onPacket);

    std::vector<uint8_t> m_frame;
    bool m_escaped = false;
    bool m_discarding = false;  // until the next flag
};

}  // namespace pst::sim
