/*
 * Streams the data part of an image file in pieces of whatever size the caller asks for, while
 * reading and checking it chunk by chunk. Open takes the header through ReadImageHeader, which
 * leaves the file at the first data byte; Read then copies out of the chunk buffer and calls
 * LoadChunk when that runs empty. A failure closes the file but keeps its reason, so later reads
 * fail too until the next Open.
 */
#include "download/ImageDataReader.h"

#include <algorithm>
#include <cstring>

#include "download/ImageLayout.h"

namespace pst {

// The chunk buffer can stay uninitialised because LoadChunk fills the part it uses before anything
// reads it.
ImageDataReader::ImageDataReader()
    : m_header(std::make_unique<uint8_t[]>(image::kMaxHeaderLength)),
      m_chunk(std::make_unique_for_overwrite<uint8_t[]>(image::kChunkSize)) {}

bool ImageDataReader::Open(const std::string& path, std::optional<uint16_t> checkedCrc) {
    Close();
    if (!m_file.Open(path)) {
        m_failure = ImageFile::Failure::kCannotOpen;
        return false;
    }
    std::span<uint8_t> header;
    uint16_t storedCrc = 0;
    m_failure =
        ReadImageHeader(m_file, {m_header.get(), image::kMaxHeaderLength}, header, storedCrc);
    // A file replaced by another valid image passes the checks in ReadImageHeader; the CRC
    // remembered from the verification tells the two apart.
    if (m_failure == ImageFile::Failure::kNone && checkedCrc && storedCrc != *checkedCrc)
        m_failure = ImageFile::Failure::kChanged;
    if (m_failure != ImageFile::Failure::kNone) {
        m_file.Close();
        return false;
    }
    m_headerLength = static_cast<uint32_t>(header.size());
    m_dataLength = GetLe32(header, image::kDataLengthOffset);
    m_remaining = m_dataLength;
    return true;
}

void ImageDataReader::Close() {
    m_file.Close();
    m_headerLength = 0;
    m_dataLength = 0;
    m_remaining = 0;
    m_chunkFill = 0;
    m_chunkPos = 0;
    m_chunkIndex = 0;
}

std::optional<size_t> ImageDataReader::Fail(ImageFile::Failure failure) {
    m_failure = failure;
    m_file.Close();
    m_remaining = 0;
    m_chunkFill = m_chunkPos = 0;
    return std::nullopt;
}

bool ImageDataReader::LoadChunk() {
    const size_t want = std::min<size_t>(m_remaining, image::kChunkSize);
    const std::span<uint8_t> chunk(m_chunk.get(), want);
    if (m_file.Read(chunk) != want) {
        Fail(ImageFile::Failure::kShortData);
        return false;
    }
    if (!ChunkMatches({m_header.get(), m_headerLength}, m_chunkIndex, chunk)) {
        Fail(ImageFile::Failure::kChunkCrc);
        return false;
    }
    m_remaining -= static_cast<uint32_t>(want);
    m_chunkFill = want;
    m_chunkPos = 0;
    ++m_chunkIndex;
    // With the last chunk in, a file that grew since its check is refused before any of that
    // chunk goes out.
    uint8_t extra = 0;
    if (m_remaining == 0 && m_file.Read({&extra, 1}) != 0) {
        Fail(ImageFile::Failure::kLonger);
        return false;
    }
    return true;
}

std::optional<size_t> ImageDataReader::Read(std::span<uint8_t> buffer) {
    if (!m_file.IsOpen())
        return m_failure == ImageFile::Failure::kNone ? std::optional<size_t>(0) : std::nullopt;
    size_t done = 0;
    while (done < buffer.size()) {
        if (m_chunkPos == m_chunkFill) {
            if (m_remaining == 0) break;
            if (!LoadChunk()) return std::nullopt;
        }
        // With 10 bytes left in the chunk and a 64-byte buffer, this pass copies 10 and the next
        // one loads a chunk and copies up to 54.
        const size_t n = std::min(buffer.size() - done, m_chunkFill - m_chunkPos);
        std::memcpy(buffer.data() + done, m_chunk.get() + m_chunkPos, n);
        m_chunkPos += n;
        done += n;
    }
    return done;
}

}  // namespace pst
