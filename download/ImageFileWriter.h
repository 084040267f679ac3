#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pst {

// What an image file is built from besides its data.
struct ImageFields {
    std::string hardwareIdentity;  // at most 49 characters
    std::string version;           // at most 31 characters
    uint32_t headerLength = 0;     // 0: the smallest header that holds the chunk table
};

// Builds image files that ImageFile accepts: the header with both lengths, both texts, one
// CRC per data chunk and the header CRC, followed by the data.
class ImageFileWriter {
public:
    explicit ImageFileWriter(ImageFields fields) : m_fields(std::move(fields)) {}

    // Why the fields cannot make an image of that many data bytes; empty when they can.
    std::string Problem(uint64_t dataLength) const;
    // The header length an image of that many data bytes gets.
    uint32_t HeaderLength(uint32_t dataLength) const;
    // The whole file; empty when Problem is not empty.
    std::vector<uint8_t> Build(std::span<const uint8_t> data) const;
    // Replaces path with Build's bytes, private to the user; false on a problem or a failed
    // write.
    bool Write(const std::string& path, std::span<const uint8_t> data) const;

    // Stores the CRC of the whole header, computed with its CRC field zeroed.
    static void SealHeader(std::span<uint8_t> header);

private:
    ImageFields m_fields;
};

}  // namespace pst
