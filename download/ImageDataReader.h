#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "download/ImageFile.h"
#include "download/ReadOnlyFile.h"

namespace pst {

// The data part of an image file, read for the transfer. The file was verified by ImageFile
// before, but may have changed since: the header must still be the one checked, and every
// chunk is checked against the header's table before any of its bytes is handed out, so a
// changed file stops the transfer before a damaged byte reaches the terminal.
class ImageDataReader {
public:
    ImageDataReader();

    // Opens the file and checks its header; with `checkedCrc` the header must carry that
    // CRC, the one seen when the file was verified. False with LastFailure on any problem.
    bool Open(const std::string& path, std::optional<uint16_t> checkedCrc = std::nullopt);
    void Close();

    uint32_t HeaderLength() const { return m_headerLength; }
    uint32_t DataLength() const { return m_dataLength; }
    // Fills the buffer with the next data bytes unless the data ends first; the bytes read
    // (0 at the end). Nothing when a chunk no longer matches its CRC, the file ended early or
    // holds more than its data: LastFailure tells which.
    std::optional<size_t> Read(std::span<uint8_t> buffer);
    ImageFile::Failure LastFailure() const { return m_failure; }

private:
    bool LoadChunk();
    std::optional<size_t> Fail(ImageFile::Failure failure);

    ReadOnlyFile m_file;
    std::unique_ptr<uint8_t[]> m_header;  // the checked header, with its CRC field zeroed
    std::unique_ptr<uint8_t[]> m_chunk;   // the current chunk, checked
    uint32_t m_headerLength = 0;
    uint32_t m_dataLength = 0;
    uint32_t m_remaining = 0;   // data bytes not yet loaded into the chunk buffer
    size_t m_chunkFill = 0;     // bytes of the current chunk
    size_t m_chunkPos = 0;      // of which handed out
    uint64_t m_chunkIndex = 0;  // the next chunk to load, or the one that failed
    ImageFile::Failure m_failure = ImageFile::Failure::kNone;
};

}  // namespace pst
