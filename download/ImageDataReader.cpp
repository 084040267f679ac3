#include "download/ImageDataReader.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "download/ImageLayout.h"

namespace pst {

bool ImageDataReader::Open(const std::string& path) {
    Close();
    std::array<uint8_t, 4> field{};
    if (!m_file.Open(path) || m_file.Read(field) != field.size()) {
        Close();
        return false;
    }
    const uint32_t headerLength = image::Le32(field, 0);
    const auto fileLength = m_file.Length();
    if (headerLength < image::kMinHeaderLength || headerLength > image::kMaxHeaderLength ||
        !fileLength || *fileLength < headerLength || *fileLength - headerLength > UINT32_MAX ||
        !m_file.Seek(headerLength)) {
        Close();
        return false;
    }
    m_headerLength = headerLength;
    m_dataLength = static_cast<uint32_t>(*fileLength - headerLength);
    m_remaining = m_dataLength;
    return true;
}

size_t ImageDataReader::Read(std::span<uint8_t> buffer) {
    const size_t got = m_file.Read(buffer.first(std::min<size_t>(buffer.size(), m_remaining)));
    m_remaining -= static_cast<uint32_t>(got);
    return got;
}

void ImageDataReader::Close() {
    m_file.Close();
    m_headerLength = 0;
    m_dataLength = 0;
    m_remaining = 0;
}

}  // namespace pst
