#include "logging/ReplacementFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace pst {
namespace {

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        content.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

ReplacementFile::ReplacementFile(std::string target, std::string_view content, FileSharing sharing)
    : m_target(std::move(target)) {
    if (m_target.empty()) return;
    mode_t mode = FileModeFor(sharing);
    struct stat st {};
    if (::stat(m_target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || ::access(m_target.c_str(), W_OK) != 0) return;
        mode = st.st_mode & 07777;
    }
    std::string pattern = m_target + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return;
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        const int error = errno;
        ::unlink(name.data());
        errno = error;
        return;
    }
    m_temp = name.data();
}

ReplacementFile::~ReplacementFile() {
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
}

bool ReplacementFile::Commit() {
    if (m_temp.empty()) return false;
    const bool ok = ::rename(m_temp.c_str(), m_target.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(m_temp.c_str());
        errno = error;
    }
    m_temp.clear();
    return ok;
}

bool WriteFileAtomically(const std::string& path, std::string_view content, FileSharing sharing) {
    ReplacementFile file(path, content, sharing);
    return file.IsReady() && file.Commit();
}

}  // namespace pst
