#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pst::test {

// Pseudo-random image data, the same for a size and seed, with plenty of bytes the framing has
// to escape.
inline std::vector<uint8_t> EscapeHeavyData(size_t size, uint32_t seed) {
    std::vector<uint8_t> data(size);
    uint32_t x = 0x9E3779B9u * (seed + 1u);
    for (auto& b : data) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
        if ((x & 0x700) == 0) b = (x & 0x800) ? 0x7E : 0x7D;
    }
    return data;
}

}  // namespace pst::test
