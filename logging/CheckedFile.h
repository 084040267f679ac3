#pragma once

#include <cstddef>
#include <string>

namespace pst {

// No settings, text-table, parameter or PRL file comes anywhere near this.
inline constexpr size_t kMaxCheckedFileSize = 4 * 1024 * 1024;

// A file read whole, or why it was not. Only a regular file is read, and never more than the
// limit: a FIFO, a device or a link to one is refused at once instead of blocking the reader
// or filling its memory.
struct CheckedFile {
    enum class Status { kRead, kMissing, kNotRegular, kTooLarge, kUnreadable };

    Status status = Status::kMissing;
    int error = 0;     // errno of kUnreadable
    size_t limit = 0;  // the limit that kTooLarge passed
    std::string content;

    bool Read() const { return status == Status::kRead; }
    // "<path>: <why>" for a file that was not read; empty when it was.
    std::string Problem(const std::string& path) const;
};

CheckedFile ReadCheckedFile(const std::string& path, size_t limit = kMaxCheckedFileSize);

}  // namespace pst
