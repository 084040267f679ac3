// Frame encoding and assembly of the link; a link-layer file, so it has the HOST_ prefix.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "logging/SecretRange.h"

namespace pst {

inline constexpr uint8_t kHdlcFlag = 0x7E;
inline constexpr uint8_t kHdlcEscape = 0x7D;
inline constexpr uint8_t kHdlcEscapeXor = 0x20;
inline constexpr size_t kMaxPacketSize = 66550;  // a packet to frame, and a received frame's limit
inline constexpr size_t kMaxFrameSize = 66560;   // an encoded frame, flags included; a raw send
inline constexpr uint16_t kCrcGoodResidue = 0x0F47;

// CRC-16/X-25: reflected 0x1021 (table of 0x8408), initial 0xFFFF, final complement.
extern const std::array<uint16_t, 256> kCrc16X25Table;
uint16_t Crc16X25(std::span<const uint8_t> data);
// The running register without the final complement, for data that arrives in pieces.
uint16_t Crc16X25Update(uint16_t crc, std::span<const uint8_t> data);

// Frames a packet into `out`: an optional leading flag, the stuffed packet, its stuffed FCS (low
// byte first) and the trailing flag. Returns the frame length, or 0 when the frame would not fit.
// With `frameSecrets`, the frame positions of the secret packet bytes, and of the FCS when there
// is any secret, are appended to it.
size_t EncodeHdlcFrame(std::span<const uint8_t> packet, bool leadingFlag, std::span<uint8_t> out,
                       SecretRanges secrets = {}, std::vector<SecretRange>* frameSecrets = nullptr);

// Cuts a byte stream into frames at the flags and removes the stuffing. A 0x7D that is not
// followed by 0x5E or 0x5D stays as it is, and the byte after an unstuffed pair is never taken as
// the second byte of another pair.
class HdlcFrameAssembler {
public:
    enum class Result { kNeedMore, kFrame, kOverflow };

    // kFrame: Frame() holds the unstuffed frame (packet and FCS) until the next Push.
    // kOverflow: the frame reached kMaxPacketSize bytes before its flag and was dropped.
    Result Push(uint8_t byte) {
        // The common byte: neither a flag nor part of an escape pair, inside the limit.
        if (byte != kHdlcFlag && byte != 0x5E && byte != 0x5D && m_position < kMaxPacketSize) {
            m_buffer[m_position++] = byte;
            m_escapeArmed = true;
            return Result::kNeedMore;
        }
        return PushSpecial(byte);
    }
    // Takes bytes until a frame completes, a frame overflows or the bytes run out; returns how
    // many it took and, in `result`, what the last of them did. Same rules as Push, faster on
    // long runs.
    size_t PushSome(std::span<const uint8_t> bytes, Result& result);
    std::span<uint8_t> Frame() { return {m_buffer.data(), m_frameLength}; }
    // Whether bytes of a frame came and its closing flag not yet.
    bool InFrame() const { return m_position > 0; }
    void Reset();

private:
    Result PushSpecial(uint8_t byte);

    std::array<uint8_t, kMaxFrameSize> m_buffer{};
    size_t m_position = 0;
    size_t m_frameLength = 0;
    bool m_escapeArmed = true;
};

// A frame's packet when its FCS checks: the frame less its 2 FCS bytes; empty otherwise
// (including frames of 2 bytes or fewer).
std::span<uint8_t> CheckedPacket(std::span<uint8_t> frame);

}  // namespace pst
