/*
 * Checks a log folder step by step, creating it if needed, and returns the first obstacle as text.
 */
#include "logging/LogFolder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "logging/PrivateFile.h"

namespace pst {
namespace {

namespace fs = std::filesystem;

// The kernel's own trees: what looks like a folder there holds no log files.
bool IsKernelTree(const fs::path& folder) {
    // Normalising turns "/tmp/../proc/x" into "/proc/x"; the slash added below keeps "/process"
    // acceptable.
    const std::string normal = folder.lexically_normal().string();
    for (const std::string root : {"/proc", "/sys"})
        if (normal == root || normal.starts_with(root + "/")) return true;
    return false;
}

}  // namespace

std::string PrepareLogFolder(const std::string& folder, FileSharing sharing) {
    if (folder.empty()) return "no log folder is set";
    std::error_code ec;
    const fs::path path = fs::absolute(folder, ec);
    // Tested as written and again with links resolved, before anything is created.
    if (ec || IsKernelTree(path) || IsKernelTree(fs::weakly_canonical(path, ec)))
        return folder + ": lies under /proc or /sys, which hold no log files";
    if (!CreateFolders(path.string(), sharing) && !fs::exists(path, ec))
        return folder + ": cannot be created (" + std::strerror(errno) + ")";
    if (!fs::is_directory(path, ec)) return folder + ": is a file, not a folder";
    // Adding files to a folder takes both write and search permission.
    if (::access(path.c_str(), W_OK | X_OK) != 0)
        return folder + ": is not writable (" + std::strerror(errno) + ")";
    return {};
}

}  // namespace pst
