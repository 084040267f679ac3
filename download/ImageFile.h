#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "download/ReadOnlyFile.h"

namespace pst {

// Reader of one image file. Open verifies the whole file: header length range, header CRC,
// file length, chunk table size and every chunk CRC, reading the data once in chunk-sized
// pieces. The header stays in a buffer that is reused across opens.
class ImageFile {
public:
    // Why the last Open failed. Callers treat every failure alike; the reason is for
    // diagnostics.
    enum class Failure : uint8_t {
        kNone,
        kCannotOpen,    // missing, unreadable, or not a regular file
        kNoMemory,      // a buffer could not be allocated
        kShortFile,     // shorter than its header (or than the header length field)
        kHeaderLength,  // H outside 194..10240
        kShortHeader,   // the header could not be read whole
        kHeaderCrc,     // the header CRC does not match
        kFileLength,    // the file length is not H + D
        kChunkTable,    // the chunk table does not fit in the header
        kShortData,     // the data part could not be read whole
        kChunkCrc,      // a chunk CRC does not match
        kChanged,       // the header is not the one checked before
        kLonger,        // the file holds more than header and data
    };

    ImageFile() = default;
    ~ImageFile() { Close(); }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // Opens and verifies the file; on failure the file is closed again and LastFailure tells
    // why. An open reader is closed first.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_open; }
    Failure LastFailure() const { return m_failure; }

    // Positions at the first byte of the file (of the header, not of the data).
    bool Rewind();
    // Reads from the current position; the bytes read (0 when closed).
    size_t Read(std::span<uint8_t> buffer);

    // The verified header of the open file; zeros and empty texts when closed.
    uint32_t HeaderLength() const { return m_dataOffset; }
    uint32_t DataLength() const;
    std::string HardwareIdentity() const;
    std::string Version() const;
    // The header CRC as the file stores it.
    uint16_t HeaderCrc() const { return m_open ? m_headerCrc : 0; }

private:
    Failure Verify(const std::string& path);
    Failure VerifyChunks(std::span<const uint8_t> header, uint32_t dataLength);
    std::span<uint8_t> HeaderBuffer() const;

    ReadOnlyFile m_file;
    std::unique_ptr<uint8_t[]> m_header;
    uint32_t m_dataOffset = 0;
    uint16_t m_headerCrc = 0;
    bool m_open = false;
    Failure m_failure = Failure::kNone;
};

std::string_view FailureName(ImageFile::Failure failure);

// Reads and checks the header of the file at its start into `buffer` (kMaxHeaderLength bytes):
// header length range, whole header, header CRC and file length. On success the file stands at
// the first data byte, `header` is the header with its CRC field zeroed and `storedCrc` the CRC
// the file holds.
ImageFile::Failure ReadImageHeader(ReadOnlyFile& file, std::span<uint8_t> buffer,
                                   std::span<uint8_t>& header, uint16_t& storedCrc);
// Whether `chunk` is data chunk `index` as the header's table describes it.
bool ChunkMatches(std::span<const uint8_t> header, uint64_t index, std::span<const uint8_t> chunk);

}  // namespace pst
