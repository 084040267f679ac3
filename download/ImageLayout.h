#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "CoreCode/ByteOrder.h"

namespace pst::image {

// Layout of an image file: a header of H bytes, then D data bytes. Numbers are little-endian.
inline constexpr size_t kHeaderLengthOffset = 0;  // H, 32 bits
inline constexpr size_t kDataLengthOffset = 4;    // D, 32 bits
inline constexpr size_t kHardwareOffset = 8;      // text ended by a zero byte
inline constexpr size_t kHardwareSize = 50;
inline constexpr size_t kVersionOffset = 58;  // text ended by a zero byte
inline constexpr size_t kVersionSize = 32;
inline constexpr size_t kHeaderCrcOffset = 90;    // CRC of the header with this field zeroed
inline constexpr size_t kChunkTableOffset = 192;  // one 16-bit CRC per data chunk
inline constexpr uint32_t kMinHeaderLength = 194;
inline constexpr uint32_t kMaxHeaderLength = 10240;
inline constexpr size_t kChunkSize = 16384;
// The header bytes the download checks read: the fields up to the first table entry.
inline constexpr size_t kCheckedHeaderSize = 194;

// Entries of the chunk table: one per whole chunk and one for the rest, which is empty (CRC 0)
// when D is a multiple of the chunk size.
constexpr uint64_t ChunkCount(uint32_t dataLength) { return dataLength / kChunkSize + 1; }
// The end of the chunk table, which must not pass H.
constexpr uint64_t ChunkTableEnd(uint32_t dataLength) {
    return kChunkTableOffset + 2 * ChunkCount(dataLength);
}
// The largest data part whose chunk table still fits the largest header.
inline constexpr uint32_t kMaxDataLength =
    static_cast<uint32_t>((kMaxHeaderLength - kChunkTableOffset) / 2 * kChunkSize - 1);
static_assert(ChunkTableEnd(kMaxDataLength) == kMaxHeaderLength);

// A text field: up to its first zero byte, or the whole field when it holds none.
inline std::string HeaderText(std::span<const uint8_t> header, size_t offset, size_t size) {
    const auto field = header.subspan(offset, size);
    size_t length = 0;
    while (length < field.size() && field[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(field.data()), length);
}

}  // namespace pst::image
