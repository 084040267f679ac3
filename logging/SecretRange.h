#pragma once

#include <cstddef>
#include <span>

namespace pst {

// Bytes of a record that must never be written in the clear: offset and count, in the bytes
// the record holds.
struct SecretRange {
    size_t offset = 0;
    size_t length = 0;
};

using SecretRanges = std::span<const SecretRange>;

// Whether the byte at position p lies inside one of the ranges.
inline bool IsSecretByte(SecretRanges secrets, size_t p) {
    for (const auto& r : secrets)
        if (p >= r.offset && p - r.offset < r.length) return true;
    return false;
}

}  // namespace pst
