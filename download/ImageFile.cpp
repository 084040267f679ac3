/*
 * Verifies an image file against the lengths and CRCs in its own header, then serves its bytes and
 * header fields. Open runs Verify, which reads the header through ReadImageHeader and the data
 * through VerifyChunks; the first check that fails decides the result. ReadImageHeader and
 * ChunkMatches stand outside the class, and ImageDataReader applies them again during the
 * transfer. The header buffer outlives Close and is zeroed before it is used again.
 */
#include "download/ImageFile.h"

#include <algorithm>
#include <new>

#include "CoreCode/HOST_HdlcFrame.h"
#include "download/ImageLayout.h"

namespace pst {

bool ImageFile::Open(const std::string& path) {
    Close();
    m_failure = Verify(path);
    if (m_failure != Failure::kNone) {
        // Close does nothing while m_open is false, so the file is closed here. HeaderLength
        // returns m_dataOffset without looking at m_open, and a chunk failure comes after that was
        // set, hence the reset.
        m_file.Close();
        m_dataOffset = 0;
        m_headerCrc = 0;
        return false;
    }
    m_open = true;
    return true;
}

void ImageFile::Close() {
    if (!m_open) return;
    std::ranges::fill(HeaderBuffer(), uint8_t{0});
    m_file.Close();
    m_dataOffset = 0;
    m_open = false;
}

std::span<uint8_t> ImageFile::HeaderBuffer() const {
    return m_header ? std::span<uint8_t>(m_header.get(), image::kMaxHeaderLength)
                    : std::span<uint8_t>();
}

ImageFile::Failure ReadImageHeader(ReadOnlyFile& file, std::span<uint8_t> buffer,
                                   std::span<uint8_t>& header, uint16_t& storedCrc) {
    using F = ImageFile::Failure;
    if (file.Read(buffer.first(4)) != 4) return F::kShortFile;
    const uint32_t headerLength = GetLe32(buffer, image::kHeaderLengthOffset);
    // The range is checked before the length is used: a larger one would run past the buffer in
    // first(), and one below 4 would wrap the subtraction for the rest of the header.
    if (headerLength < image::kMinHeaderLength || headerLength > image::kMaxHeaderLength)
        return F::kHeaderLength;
    const auto fileLength = file.Length();
    if (!fileLength || *fileLength < headerLength) return F::kShortFile;
    // The first 4 bytes are in already; the rest of the header follows them.
    header = buffer.first(headerLength);
    if (file.Read(header.subspan(4)) != headerLength - 4) return F::kShortHeader;

    storedCrc = GetLe16(header, image::kHeaderCrcOffset);
    // The CRC is taken over the header with its own field zeroed. The stored value is saved first,
    // since the buffer no longer holds it afterwards.
    PutLe16(header, image::kHeaderCrcOffset, 0);
    if (Crc16X25(header) != storedCrc) return F::kHeaderCrc;

    const uint32_t dataLength = GetLe32(header, image::kDataLengthOffset);
    // Added in 64 bits: a header of 194 and a data length of 4294967295 give 4294967489, where 32
    // bits would wrap to 193.
    if (*fileLength != uint64_t{headerLength} + dataLength) return F::kFileLength;
    // The table entries must lie inside the header, because ChunkMatches looks them up without a
    // range check of its own.
    if (image::ChunkTableEnd(dataLength) > headerLength) return F::kChunkTable;
    return F::kNone;
}

bool ChunkMatches(std::span<const uint8_t> header, uint64_t index, std::span<const uint8_t> chunk) {
    // Each entry takes two bytes, so chunk 3 has its CRC at the table's start plus 6.
    const size_t entry = image::kChunkTableOffset + 2 * static_cast<size_t>(index);
    return Crc16X25(chunk) == GetLe16(header, entry);
}

ImageFile::Failure ImageFile::Verify(const std::string& path) {
    if (!m_header) {
        try {
            m_header = std::make_unique<uint8_t[]>(image::kMaxHeaderLength);
        } catch (const std::bad_alloc&) {
            return Failure::kNoMemory;
        }
    } else {
        std::ranges::fill(HeaderBuffer(), uint8_t{0});
    }
    if (!m_file.Open(path)) return Failure::kCannotOpen;
    std::span<uint8_t> header;
    const Failure failure = ReadImageHeader(m_file, HeaderBuffer(), header, m_headerCrc);
    if (failure != Failure::kNone) return failure;
    m_dataOffset = static_cast<uint32_t>(header.size());
    return VerifyChunks(header, GetLe32(header, image::kDataLengthOffset));
}

// The file position is at the first data byte. Each chunk is read whole, so a file that
// changes under the check fails it instead of running past the table.
ImageFile::Failure ImageFile::VerifyChunks(std::span<const uint8_t> header, uint32_t dataLength) {
    std::unique_ptr<uint8_t[]> chunk;
    try {
        chunk = std::make_unique_for_overwrite<uint8_t[]>(image::kChunkSize);
    } catch (const std::bad_alloc&) {
        return Failure::kNoMemory;
    }
    const std::span<uint8_t> buffer(chunk.get(), image::kChunkSize);
    const uint64_t count = image::ChunkCount(dataLength);
    uint32_t remaining = dataLength;
    for (uint64_t i = 0; i < count; ++i) {
        // The last chunk may be shorter than the others, and its CRC covers just the bytes it has.
        const size_t want = std::min<size_t>(remaining, image::kChunkSize);
        if (m_file.Read(buffer.first(want)) != want) return Failure::kShortData;
        if (!ChunkMatches(header, i, buffer.first(want))) return Failure::kChunkCrc;
        remaining -= static_cast<uint32_t>(want);
    }
    return Failure::kNone;
}

// Verification leaves the position behind the last data byte, so a caller has to rewind before the
// first Read.
bool ImageFile::Rewind() { return m_open && m_file.Seek(0); }

size_t ImageFile::Read(std::span<uint8_t> buffer) { return m_open ? m_file.Read(buffer) : 0; }

uint32_t ImageFile::DataLength() const {
    return m_open ? GetLe32(HeaderBuffer(), image::kDataLengthOffset) : 0;
}

std::string ImageFile::HardwareIdentity() const {
    return m_open ? image::HeaderText(HeaderBuffer(), image::kHardwareOffset, image::kHardwareSize)
                  : std::string();
}

std::string ImageFile::Version() const {
    return m_open ? image::HeaderText(HeaderBuffer(), image::kVersionOffset, image::kVersionSize)
                  : std::string();
}

std::string_view FailureName(ImageFile::Failure failure) {
    using F = ImageFile::Failure;
    switch (failure) {
        case F::kNone:
            return "none";
        case F::kCannotOpen:
            return "cannot open";
        case F::kNoMemory:
            return "no memory";
        case F::kShortFile:
            return "shorter than its header";
        case F::kHeaderLength:
            return "header length out of range";
        case F::kShortHeader:
            return "header not read whole";
        case F::kHeaderCrc:
            return "header CRC mismatch";
        case F::kFileLength:
            return "file length is not header plus data length";
        case F::kChunkTable:
            return "chunk table does not fit in the header";
        case F::kShortData:
            return "data not read whole";
        case F::kChunkCrc:
            return "chunk CRC mismatch";
        case F::kChanged:
            return "header changed since it was checked";
        case F::kLonger:
            return "file longer than header plus data length";
    }
    // Reached only by a value outside the enumeration, since each enumerator has its case.
    return "unknown";
}

}  // namespace pst
