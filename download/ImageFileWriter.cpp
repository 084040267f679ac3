/*
 * Turns data bytes into a checksummed image in memory and puts it on disk in one step. Problem is
 * the gate: Build gives up on anything it reports and only then narrows the length to 32 bits. The
 * chunk CRCs must be in the header before SealHeader runs, because the header CRC covers them as
 * well.
 */
#include "download/ImageFileWriter.h"

#include <algorithm>
#include <string_view>

#include "CoreCode/HOST_HdlcFrame.h"
#include "download/ImageLayout.h"
#include "logging/ReplacementFile.h"

namespace pst {

std::string ImageFileWriter::Problem(uint64_t dataLength) const {
    // One byte of the field stays free for the ending zero: 49 characters pass, 50 do not.
    if (m_fields.hardwareIdentity.size() >= image::kHardwareSize)
        return "hardware identity longer than " + std::to_string(image::kHardwareSize - 1);
    if (m_fields.version.size() >= image::kVersionSize)
        return "version longer than " + std::to_string(image::kVersionSize - 1);
    if (dataLength > image::kMaxDataLength)
        return "data longer than " + std::to_string(image::kMaxDataLength) + " bytes";
    const uint32_t h = m_fields.headerLength;
    if (h != 0 && (h < image::kMinHeaderLength || h > image::kMaxHeaderLength))
        return "header length outside " + std::to_string(image::kMinHeaderLength) + ".." +
               std::to_string(image::kMaxHeaderLength);
    // The cast loses nothing, since longer data was turned away above. For 40000 bytes the table
    // has 3 entries and ends at 192 + 6 = 198, so a fixed header of 196 is refused.
    if (h != 0 && image::ChunkTableEnd(static_cast<uint32_t>(dataLength)) > h)
        return "chunk table does not fit a header of " + std::to_string(h) + " bytes";
    return {};
}

uint32_t ImageFileWriter::HeaderLength(uint32_t dataLength) const {
    if (m_fields.headerLength != 0) return m_fields.headerLength;
    return static_cast<uint32_t>(
        std::max<uint64_t>(image::kMinHeaderLength, image::ChunkTableEnd(dataLength)));
}

std::vector<uint8_t> ImageFileWriter::Build(std::span<const uint8_t> data) const {
    if (!Problem(data.size()).empty()) return {};
    const auto dataLength = static_cast<uint32_t>(data.size());
    const uint32_t headerLength = HeaderLength(dataLength);
    // The zero fill also ends both texts and blanks the header bytes that no field sets.
    std::vector<uint8_t> file(headerLength + data.size(), 0);
    const std::span<uint8_t> header(file.data(), headerLength);
    PutLe32(header, image::kHeaderLengthOffset, headerLength);
    PutLe32(header, image::kDataLengthOffset, dataLength);
    std::ranges::copy(m_fields.hardwareIdentity, header.begin() + image::kHardwareOffset);
    std::ranges::copy(m_fields.version, header.begin() + image::kVersionOffset);
    const uint64_t chunks = image::ChunkCount(dataLength);
    for (uint64_t i = 0; i < chunks; ++i) {
        const size_t begin = static_cast<size_t>(i) * image::kChunkSize;
        // 40000 bytes give chunks of 16384, 16384 and 7232. Exactly 16384 bytes give a second,
        // empty chunk that begins at the end of the data, which subspan allows.
        const size_t length = std::min(image::kChunkSize, data.size() - begin);
        PutLe16(header, image::kChunkTableOffset + 2 * static_cast<size_t>(i),
                Crc16X25(data.subspan(begin, length)));
    }
    SealHeader(header);
    std::ranges::copy(data, file.begin() + headerLength);
    return file;
}

bool ImageFileWriter::Write(const std::string& path, std::span<const uint8_t> data) const {
    const std::vector<uint8_t> file = Build(data);
    // A built image has at least its 194 header bytes, so empty can only mean a problem.
    if (file.empty()) return false;
    // Renamed into place: never written through a link in its place, never seen half written.
    return WriteFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
}

void ImageFileWriter::SealHeader(std::span<uint8_t> header) {
    PutLe16(header, image::kHeaderCrcOffset, 0);
    PutLe16(header, image::kHeaderCrcOffset, Crc16X25(header));
}

}  // namespace pst
