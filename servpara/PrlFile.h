#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pst {

inline constexpr size_t kMaxPrlSize = 4096;

// CRC-16/GENIBUS: polynomial 0x1021, initial 0xFFFF, not reflected, result inverted.
uint16_t Crc16Genibus(std::span<const uint8_t> data);

// A PRL file for writing into the terminal, whole: 3 to 4096 bytes whose last two hold,
// most significant first, the CRC-16/GENIBUS of the bytes before them. Throws 20017 when the
// file cannot be opened and 25003 when its size or CRC is wrong.
std::vector<uint8_t> LoadPrlFile(const std::string& path);

// Saves a PRL read from the terminal, replacing an existing file; false when it cannot.
bool SavePrlFile(const std::string& path, std::span<const uint8_t> data);

}  // namespace pst
