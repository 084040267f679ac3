#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "download/ReadOnlyFile.h"

namespace pst {

// The data part of an image file, read in packet-sized pieces for the transfer. The file was
// verified by ImageFile before; this reader does not check it again and takes the data as the
// file stands now: from the header length H to the end of the file.
class ImageDataReader {
public:
    // False when the file cannot be opened, its header length field is out of range or passes
    // the end of the file, or its data part would not fit a 32-bit length.
    bool Open(const std::string& path);
    void Close();

    uint32_t HeaderLength() const { return m_headerLength; }
    uint32_t DataLength() const { return m_dataLength; }
    // The next data bytes into the buffer, which is filled unless the data ends first; the
    // bytes read (0 at the end or when closed). Never more than DataLength in all, even when
    // the file grows meanwhile.
    size_t Read(std::span<uint8_t> buffer);

private:
    ReadOnlyFile m_file;
    uint32_t m_headerLength = 0;
    uint32_t m_dataLength = 0;
    uint32_t m_remaining = 0;
};

}  // namespace pst
