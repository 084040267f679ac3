/*
 * Moves PRL files between disk and byte vectors. Loading reads the whole file under a size cap,
 * then accepts it only if the CRC over all bytes but the last two equals the value in those two;
 * saving hands its bytes to the atomic writer as they are.
 */
#include "servpara/PrlFile.h"

#include <string_view>

#include "logging/CheckedFile.h"
#include "logging/ReplacementFile.h"
#include "servpara/ServParaCodes.h"

namespace pst {

uint16_t Crc16Genibus(std::span<const uint8_t> data) {
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : data) {
        crc ^= static_cast<uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
    }
    return static_cast<uint16_t>(~crc);
}

std::vector<uint8_t> LoadPrlFile(const std::string& path) {
    const CheckedFile file = ReadCheckedFile(path, kMaxPrlSize);
    if (file.status == CheckedFile::Status::kTooLarge) throw kErrPrlFileInvalid;
    if (!file.Read()) throw kErrFileNotFound;
    std::vector<uint8_t> data(file.content.begin(), file.content.end());
    // At least three bytes keep the subtraction below from wrapping and leave one byte to
    // checksum.
    if (data.size() <= 2) throw kErrPrlFileInvalid;
    size_t body = data.size() - 2;
    // Ending bytes 0x12 0x34 give 0x1234.
    uint16_t stored = static_cast<uint16_t>((data[body] << 8) | data[body + 1]);
    if (Crc16Genibus(std::span(data).first(body)) != stored) throw kErrPrlFileInvalid;
    return data;
}

bool SavePrlFile(const std::string& path, std::span<const uint8_t> data) {
    return WriteFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

}  // namespace pst
