/*
 * Reads and writes 16- and 32-bit numbers at a byte offset within a span, with one Get and one Put
 * per width and byte order. The functions keep no state and do not check the offset, so the caller
 * first makes sure that the offset plus the width stays within the span.
 */
#pragma once

// Multi-byte numbers in packets and files: DIAG packets, NV items and image files are
// little-endian, boot-loader packets big-endian. The one place the host reads and writes them.
#include <cstddef>
#include <cstdint>
#include <span>

namespace pst {

constexpr uint16_t GetLe16(std::span<const uint8_t> bytes, size_t offset) {
    // Bytes 34 12 (hex) read as 0x1234.
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}
constexpr uint32_t GetLe32(std::span<const uint8_t> bytes, size_t offset) {
    // Each byte is widened before its shift, since a plain byte is promoted to int and 0x80
    // shifted by 24 would reach the sign bit.
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}
constexpr void PutLe16(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}
constexpr void PutLe32(std::span<uint8_t> bytes, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
constexpr uint16_t GetBe16(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}
constexpr uint32_t GetBe32(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint32_t>(bytes[offset]) << 24 |
           static_cast<uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<uint32_t>(bytes[offset + 2]) << 8 | static_cast<uint32_t>(bytes[offset + 3]);
}
constexpr void PutBe16(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value >> 8);
    bytes[offset + 1] = static_cast<uint8_t>(value);
}
constexpr void PutBe32(std::span<uint8_t> bytes, size_t offset, uint32_t value) {
    // The shifts run 24, 16, 8, 0, so the high byte lands first.
    for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

}  // namespace pst
