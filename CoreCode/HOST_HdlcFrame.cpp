/*
 * Turns packets into byte-stuffed frames that end in a CRC and a flag, and turns a received byte
 * stream back into packets. Going out, EncodeHdlcFrame computes the FCS over the plain packet,
 * then escapes both. Coming in, the assembler gathers unstuffed bytes until a flag ends the frame,
 * and CheckedPacket verifies and strips the FCS. Frame and checked packet are views into the
 * assembler's buffer, so they must be used before more bytes are pushed.
 */
#include "CoreCode/HOST_HdlcFrame.h"

#include <cstring>

namespace pst {
namespace {

constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        // For i = 0x80, seven shifts bring the bit down to 1 and the eighth applies the
        // polynomial, so table[0x80] is 0x8408.
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1);
        table[i] = crc;
    }
    return table;
}

// Eight tables, so the CRC takes eight bytes a step.
constexpr std::array<std::array<uint16_t, 256>, 8> MakeSlicedTables() {
    std::array<std::array<uint16_t, 256>, 8> t{};
    t[0] = MakeCrcTable();
    // t[k][i] is the register after byte i and k zero bytes, starting from zero; each table runs
    // the one before it through one more zero byte.
    for (size_t k = 1; k < 8; ++k)
        for (size_t i = 0; i < 256; ++i)
            t[k][i] = static_cast<uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

constexpr auto kSliced = MakeSlicedTables();

// Whether any of the eight bytes of w is a flag or could end an escape pair.
inline bool HasSpecialByte(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    // A borrow can also mark a byte above a real match, but no bit is set without a match, so the
    // test of the whole word is exact.
    auto hasByte = [](uint64_t x, uint8_t v) {
        const uint64_t y = x ^ (kOnes * v);
        return (y - kOnes) & ~y & kHighs;
    };
    return (hasByte(w, kHdlcFlag) | hasByte(w, 0x5E) | hasByte(w, 0x5D)) != 0;
}

constexpr bool NeedsEscape(uint8_t b) { return b == kHdlcFlag || b == kHdlcEscape; }

}  // namespace

const std::array<uint16_t, 256> kCrc16X25Table = MakeCrcTable();

uint16_t Crc16X25Update(uint16_t crc, std::span<const uint8_t> data) {
    const uint8_t* p = data.data();
    size_t n = data.size();
    for (; n >= 8; n -= 8, p += 8) {
        // The 16-bit register reaches only the first two bytes. The first byte has seven more
        // behind it and goes through table 7, the last through table 0.
        const uint8_t b0 = static_cast<uint8_t>(p[0] ^ (crc & 0xFF));
        const uint8_t b1 = static_cast<uint8_t>(p[1] ^ (crc >> 8));
        crc = static_cast<uint16_t>(kSliced[7][b0] ^ kSliced[6][b1] ^ kSliced[5][p[2]] ^
                                    kSliced[4][p[3]] ^ kSliced[3][p[4]] ^ kSliced[2][p[5]] ^
                                    kSliced[1][p[6]] ^ kSliced[0][p[7]]);
    }
    for (; n > 0; --n, ++p)
        crc = static_cast<uint16_t>((crc >> 8) ^ kCrc16X25Table[(crc ^ *p) & 0xFF]);
    return crc;
}

uint16_t Crc16X25(std::span<const uint8_t> data) {
    return static_cast<uint16_t>(~Crc16X25Update(0xFFFF, data));
}

size_t EncodeHdlcFrame(std::span<const uint8_t> packet, bool leadingFlag, std::span<uint8_t> out,
                       SecretRanges secrets, std::vector<SecretRange>* frameSecrets) {
    const uint16_t fcs = Crc16X25(packet);
    const uint8_t fcsBytes[2] = {static_cast<uint8_t>(fcs & 0xFF), static_cast<uint8_t>(fcs >> 8)};
    // Worst case: every byte doubled, plus the flags; checked once so the loop needs no test.
    const size_t worst = 2 * (packet.size() + 2) + 2;
    size_t exact = packet.size() + 2 + (leadingFlag ? 2 : 1);
    // Ten packet bytes with a leading flag need 26 bytes at worst and 14 without escapes; only
    // when out is below the worst case are the escapes counted. Returning 0 leaves out untouched.
    if (worst > out.size()) {
        for (uint8_t b : packet) exact += NeedsEscape(b);
        for (uint8_t b : fcsBytes) exact += NeedsEscape(b);
        if (exact > out.size()) return 0;
    }

    uint8_t* p = out.data();
    auto put = [&p](uint8_t b) {
        if (NeedsEscape(b)) {
            *p++ = kHdlcEscape;
            *p++ = static_cast<uint8_t>(b ^ kHdlcEscapeXor);
        } else {
            *p++ = b;
        }
    };
    if (leadingFlag) *p++ = kHdlcFlag;
    if (secrets.empty() || !frameSecrets) {
        for (uint8_t b : packet) put(b);
    } else {
        for (size_t i = 0; i < packet.size(); ++i) {
            const size_t at = static_cast<size_t>(p - out.data());
            put(packet[i]);
            // An escaped byte takes two frame positions, so the range's length is how far p moved.
            if (IsSecretByte(secrets, i))
                frameSecrets->push_back({at, static_cast<size_t>(p - out.data()) - at});
        }
    }
    const size_t fcsAt = static_cast<size_t>(p - out.data());
    put(fcsBytes[0]);
    put(fcsBytes[1]);
    if (!secrets.empty() && frameSecrets)
        frameSecrets->push_back({fcsAt, static_cast<size_t>(p - out.data()) - fcsAt});
    *p++ = kHdlcFlag;
    return static_cast<size_t>(p - out.data());
}

HdlcFrameAssembler::Result HdlcFrameAssembler::PushSpecial(uint8_t byte) {
    if (byte == kHdlcFlag) {
        if (m_position == 0) return Result::kNeedMore;  // an empty frame or a leading flag
        m_frameLength = m_position;
        m_position = 0;
        m_escapeArmed = true;
        return Result::kFrame;
    }
    // The flag is tested first, so a frame of exactly kMaxPacketSize bytes still completes. On
    // overflow this byte is dropped and gathering restarts at position 0.
    if (m_position >= kMaxPacketSize) {
        Reset();
        return Result::kOverflow;
    }
    m_buffer[m_position] = byte;
    if (m_position > 0) {
        // For 7D 5E the 5E is stored, then the position steps back and 7E replaces the 7D.
        // Disarming makes 7D 5D 5E come out as 7D 5E; otherwise the new 7D would pair with the 5E.
        if (m_escapeArmed) {
            if (m_buffer[m_position - 1] == kHdlcEscape && (byte == 0x5E || byte == 0x5D)) {
                --m_position;
                m_buffer[m_position] = static_cast<uint8_t>(byte ^ kHdlcEscapeXor);
                m_escapeArmed = false;
            }
        } else {
            m_escapeArmed = true;
        }
    }
    ++m_position;
    return Result::kNeedMore;
}

size_t HdlcFrameAssembler::PushSome(std::span<const uint8_t> bytes, Result& result) {
    result = Result::kNeedMore;
    size_t i = 0;
    while (i < bytes.size()) {
        // Plain bytes are copied with the position in a local, which the compiler keeps in a
        // register: stores into the buffer could otherwise alias the members.
        size_t position = m_position;
        uint8_t* buffer = m_buffer.data();
        bool plain = false;
        // Eight plain bytes at a time while they fit below the limit.
        while (i + 8 <= bytes.size() && position + 8 < kMaxPacketSize) {
            uint64_t w;
            std::memcpy(&w, bytes.data() + i, 8);
            if (HasSpecialByte(w)) break;
            std::memcpy(buffer + position, &w, 8);
            position += 8;
            i += 8;
            plain = true;
        }
        while (i < bytes.size() && position < kMaxPacketSize) {
            const uint8_t b = bytes[i];
            if (b == kHdlcFlag || b == 0x5E || b == 0x5D) break;
            buffer[position++] = b;
            ++i;
            plain = true;
        }
        // Must be stored before PushSpecial, which looks at the byte before its own, perhaps a
        // 0x7D copied here as plain.
        m_position = position;
        if (plain) m_escapeArmed = true;
        if (i == bytes.size()) break;
        result = PushSpecial(bytes[i++]);
        if (result != Result::kNeedMore) break;
    }
    return i;
}

void HdlcFrameAssembler::Reset() {
    m_position = 0;
    m_frameLength = 0;
    m_escapeArmed = true;
}

std::span<uint8_t> CheckedPacket(std::span<uint8_t> frame) {
    if (frame.size() <= 2) return {};
    // The CRC over a packet followed by its own FCS is the same constant for every packet, so the
    // FCS need not be extracted and compared.
    if (Crc16X25(frame) != kCrcGoodResidue) return {};
    return frame.first(frame.size() - 2);
}

}  // namespace pst
