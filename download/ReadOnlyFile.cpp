/*
 * Opens regular files only and reads them through one owned descriptor. Open checks the file it
 * actually holds, not the path, so a swap between check and use cannot slip another kind of file
 * in. WhyNotOpened makes a fresh attempt of its own and therefore describes the path as it is at
 * that moment.
 */
#include "download/ReadOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace pst {

bool ReadOnlyFile::Open(const std::string& path) {
    // Non-blocking for the open alone: opening a FIFO must not wait for a writer.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // F_SETFL replaces the whole set of status flags, so the current ones are read first and only
    // the non-blocking one is taken out.
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
    ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // Reached only when all checks passed; a failed Open leaves a file opened earlier in place.
    m_fd = std::move(fd);
    return true;
}

std::string ReadOnlyFile::WhyNotOpened(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.Valid()) {
        const int error = errno;
        if (error == ELOOP) return "a loop of symbolic links";
        if (error == EACCES) return "permission denied";
        return std::strerror(error);
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "a folder, not a file";
    if (S_ISFIFO(st.st_mode)) return "a FIFO, not a file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device, not a file";
    if (S_ISSOCK(st.st_mode)) return "a socket, not a file";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return {};
}

std::optional<uint64_t> ReadOnlyFile::Length() const {
    struct stat st {};
    if (!m_fd.Valid() || ::fstat(m_fd.Get(), &st) != 0 || st.st_size < 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

bool ReadOnlyFile::Seek(uint64_t offset) {
    // The bound keeps the cast from turning a huge offset negative. An offset past the end is
    // accepted, and the next Read then gives 0 bytes.
    return m_fd.Valid() && offset <= static_cast<uint64_t>(INT64_MAX) &&
           ::lseek(m_fd.Get(), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

size_t ReadOnlyFile::Read(std::span<uint8_t> buffer) {
    size_t done = 0;
    while (m_fd.Valid() && done < buffer.size()) {
        const ssize_t n = ::read(m_fd.Get(), buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // End of file and a read error both end the loop, so a short count alone does not tell
        // them apart.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

}  // namespace pst
