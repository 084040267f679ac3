#include "logging/CheckedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "CoreCode/platform/UniqueFd.h"

namespace pst {
namespace {

using Status = CheckedFile::Status;

CheckedFile Failed(Status status, int error = 0) {
    CheckedFile file;
    file.status = status;
    file.error = error;
    return file;
}

CheckedFile TooLarge(size_t limit) {
    CheckedFile file = Failed(Status::kTooLarge);
    file.limit = limit;
    return file;
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

}  // namespace

std::string CheckedFile::Problem(const std::string& path) const {
    switch (status) {
        case Status::kRead:
            return {};
        case Status::kMissing:
            return path + ": no such file";
        case Status::kNotRegular: {
            struct stat st {};
            const char* kind = ::stat(path.c_str(), &st) == 0 ? KindOf(st.st_mode) : "gone";
            return path + ": not a regular file (" + kind + "), refused";
        }
        case Status::kTooLarge:
            return path + ": larger than " + std::to_string(limit) + " bytes, refused";
        case Status::kUnreadable:
            return path + ": cannot be read (" + std::strerror(error) + ")";
    }
    return {};
}

CheckedFile ReadCheckedFile(const std::string& path, size_t limit) {
    // Without O_NONBLOCK opening a FIFO waits for a writer.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid())
        return errno == ENOENT || errno == ENOTDIR ? Failed(Status::kMissing)
                                                   : Failed(Status::kUnreadable, errno);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return Failed(Status::kUnreadable, errno);
    if (!S_ISREG(st.st_mode)) return Failed(Status::kNotRegular);
    if (static_cast<uint64_t>(st.st_size) > limit) return TooLarge(limit);

    CheckedFile file;
    // Sized as fstat says, with a byte more to tell a file that grew since; one that did, or
    // whose size fstat does not know (/proc), is read on in doubling steps up to one byte past
    // the limit. IniFile reads its file for every key: a read must cost what the file holds.
    file.content.resize(static_cast<size_t>(st.st_size) + 1);
    size_t done = 0;
    for (;;) {
        if (done == file.content.size()) {
            if (done > limit) break;
            file.content.resize(std::min(2 * done, limit + 1));
        }
        const ssize_t n = ::read(fd.Get(), file.content.data() + done, file.content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(Status::kUnreadable, errno);
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    if (done > limit) return TooLarge(limit);
    file.content.resize(done);
    file.status = Status::kRead;
    return file;
}

}  // namespace pst
