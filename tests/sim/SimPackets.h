/*
 * Builds request packets and expected answers for the sim tests as plain byte vectors, without
 * check or framing. NV and 0x4B requests put numbers low byte first, while the image requests and
 * Nak put them high byte first.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/ByteFields.h"

namespace pst::test {

using Bytes = std::vector<uint8_t>;

inline Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An NV request of 133 bytes (or the 132-byte body after another header).
inline Bytes NvRequest(uint8_t command, uint16_t item, const Bytes& data = {}) {
    Bytes r(133, 0);
    r[0] = command;
    sim::PutLe16(r, 1, item);
    // The data may be at most 130 bytes, the room left after the three header bytes.
    std::copy(data.begin(), data.end(), r.begin() + 3);
    return r;
}

inline Bytes ProbeRequest(uint16_t commandId) {
    Bytes r = NvRequest(0x26, 0, {0x25, 0xA7, 0x00, 0x06});
    // The probe's four fixed bytes fill 3 to 6, so the command ID goes in 7 and 8.
    sim::PutLe16(r, 7, commandId);
    return r;
}

inline Bytes Subsystem(uint16_t command, const Bytes& payload = {}) {
    Bytes r{0x4B, 0xC9, static_cast<uint8_t>(command), static_cast<uint8_t>(command >> 8)};
    return Cat(r, payload);
}

inline Bytes TextBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes ImageBegin(uint16_t type, uint32_t length) {
    Bytes p(12, 0);
    p[0] = 0x41;
    sim::PutBe16(p, 1, type);
    sim::PutBe32(p, 5, length);
    p[10] = type == 8 ? 1 : 0;
    return p;
}

inline Bytes ImageData(uint32_t sequence, const Bytes& data) {
    Bytes p(7, 0);
    p[0] = 0x42;
    sim::PutBe32(p, 1, sequence);
    sim::PutBe16(p, 5, static_cast<uint16_t>(data.size()));
    return Cat(p, data);
}

inline Bytes ImageEnd(uint32_t length, uint16_t type) {
    Bytes p(23, 0);
    p[0] = 0x43;
    sim::PutBe32(p, 1, length);
    p[6] = type == 8 ? 1 : 0;
    return p;
}

inline const Bytes kAck{0x02};
inline Bytes Nak(uint16_t reason) {
    return {0x03, static_cast<uint8_t>(reason >> 8), static_cast<uint8_t>(reason)};
}

// Ends at the first zero byte, at the field's width or at the packet's end, so a short answer
// gives short text.
inline std::string TextAt(const Bytes& b, size_t at, size_t field) {
    std::string s;
    for (size_t i = at; i < at + field && i < b.size() && b[i] != 0; ++i)
        s.push_back(static_cast<char>(b[i]));
    return s;
}

}  // namespace pst::test
