#pragma once

// Packets as byte vectors, to compare them with the literal bytes of a test.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pst::test {

using Bytes = std::vector<uint8_t>;

template <size_t N>
Bytes ToBytes(const std::array<uint8_t, N>& a) {
    return Bytes(a.begin(), a.end());
}

}  // namespace pst::test
