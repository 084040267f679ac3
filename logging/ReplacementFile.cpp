/*
 * Writes the new content to a uniquely named file beside the target, flushes it to disk, then
 * renames it over the target. The constructor does all the writing, so Commit is a single rename.
 * The two share m_temp: it is set only once the content is complete, and it tells Commit and the
 * destructor whether there is a file to move or remove.
 */
#include "logging/ReplacementFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace pst {
namespace {

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR) continue;
        // A zero return sets no errno, so one is supplied for the caller to report.
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        content.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

ReplacementFile::ReplacementFile(std::string target, std::string_view content, FileSharing sharing)
    : m_target(std::move(target)) {
    if (m_target.empty()) {
        Fail(ENOENT);
        return;
    }
    mode_t mode = FileModeFor(sharing);
    struct stat st {};
    // stat follows a link, so type, access and mode are those of the file it points to, although
    // the rename replaces the link itself.
    if (::stat(m_target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            m_problem = "not a regular file";
            return;
        }
        // A read-only file stays as it is.
        if (::access(m_target.c_str(), W_OK) != 0) {
            Fail(errno);
            return;
        }
        mode = st.st_mode & 07777;
    }
    std::string pattern = m_target + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        Fail(errno);
        return;
    }
    // fsync has to come before the rename, or a crash could leave the target's name on unwritten
    // content.
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
    // Saved at once, since close and unlink may overwrite errno.
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(name.data());
        Fail(error);
        return;
    }
    m_temp = name.data();
}

ReplacementFile::~ReplacementFile() {
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
}

void ReplacementFile::Fail(int error) {
    m_problem = std::strerror(error);
    errno = error;
}

bool ReplacementFile::Commit() {
    if (m_temp.empty()) return false;
    const bool ok = ::rename(m_temp.c_str(), m_target.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(m_temp.c_str());
        Fail(error);
    }
    // Cleared on failure too, so a second Commit returns false and the destructor unlinks nothing.
    m_temp.clear();
    return ok;
}

bool WriteFileAtomically(const std::string& path, std::string_view content, FileSharing sharing,
                         std::string* problem) {
    ReplacementFile file(path, content, sharing);
    const bool written = file.IsReady() && file.Commit();
    if (!written && problem) *problem = file.Problem();
    return written;
}

}  // namespace pst
