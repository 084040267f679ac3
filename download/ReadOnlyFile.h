#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "CoreCode/platform/UniqueFd.h"

namespace pst {

// A regular file opened for reading, read straight into the caller's buffer.
class ReadOnlyFile {
public:
    // False for a missing or unreadable file and for anything but a regular file, so a
    // directory, a FIFO or a device is refused at once instead of blocking or passing.
    bool Open(const std::string& path);
    // Why Open fails for the path now, in words ("permission denied", "a folder, not a
    // file", ...); empty when it would not.
    static std::string WhyNotOpened(const std::string& path);
    void Close() { m_fd.Reset(); }
    bool IsOpen() const { return m_fd.Valid(); }

    // The file's length now; nothing when it cannot be told.
    std::optional<uint64_t> Length() const;
    bool Seek(uint64_t offset);
    // Fills the buffer unless the file ends first (or a read fails); the bytes read.
    size_t Read(std::span<uint8_t> buffer);

private:
    UniqueFd m_fd;
};

}  // namespace pst
