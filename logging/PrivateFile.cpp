#include "logging/PrivateFile.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "CoreCode/platform/UniqueFd.h"

namespace pst {
namespace {

// A descriptor of a regular file, with the mode set exactly when `created`, as a stdio stream.
StdioFile StreamOf(UniqueFd fd, bool created, FileSharing sharing, const char* mode) {
    if (!fd.Valid()) return {};
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return {};
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return {};
    }
    // The umask may have taken bits a shared file needs, or left none to take.
    if (created && ::fchmod(fd.Get(), FileModeFor(sharing)) != 0) return {};
    StdioFile file(::fdopen(fd.Get(), mode));
    if (file) fd.Release();
    return file;
}

}  // namespace

mode_t FileModeFor(FileSharing sharing) { return sharing == FileSharing::kShared ? 0644 : 0600; }

mode_t FolderModeFor(FileSharing sharing) { return sharing == FileSharing::kShared ? 0755 : 0700; }

StdioFile OpenAppendFile(const std::string& path, FileSharing sharing) {
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // Created here or found: only a file this call created gets its mode set.
    UniqueFd fd(::open(path.c_str(), kFlags | O_CREAT | O_EXCL, FileModeFor(sharing)));
    const bool created = fd.Valid();
    if (!created && errno == EEXIST) fd.Reset(::open(path.c_str(), kFlags));
    return StreamOf(std::move(fd), created, sharing, "ae");
}

StdioFile CreateNewFile(const std::string& path, FileSharing sharing) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    UniqueFd fd(::open(path.c_str(), kFlags, FileModeFor(sharing)));
    return StreamOf(std::move(fd), true, sharing, "we");
}

bool CreateFolders(const std::string& path, FileSharing sharing) {
    namespace fs = std::filesystem;
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::error_code ec;
    const fs::path folder = fs::path(path).lexically_normal();
    fs::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (part.empty() || part == "/" || fs::exists(partial, ec)) continue;
        if (::mkdir(partial.c_str(), FolderModeFor(sharing)) == 0)
            ::chmod(partial.c_str(), FolderModeFor(sharing));  // whatever the umask took
        else if (errno != EEXIST)
            return false;
    }
    if (fs::is_directory(folder, ec)) return true;
    errno = ENOTDIR;
    return false;
}

void KeepSecretsOutOfDumps() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

}  // namespace pst
