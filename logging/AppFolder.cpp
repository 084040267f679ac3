/*
 * Decides where the program, the user's files and the shipped defaults live, and makes the user's
 * folder ready for use. The program folder is one value for the whole process, guarded by a mutex
 * and worked out on first use unless it was set before. The other functions keep no state:
 * ResolveHomeFolder picks a folder, ShippedDefaultsFolder finds the originals, and
 * PrepareHomeFolder takes both results. Folder names from the resolving functions end in a slash,
 * so file names can be appended directly.
 */
#include "logging/AppFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "logging/PrivateFile.h"

namespace pst {
namespace {

namespace fs = std::filesystem;

// The files every home folder holds, copied from the shipped defaults when missing.
constexpr const char* kShippedFiles[] = {kConfigFileName, kTextIdFileName, kTextFileName};

std::mutex& FolderMutex() {
    // A local static exists from its first use on, so start-up code of other files can call in at
    // any time.
    static std::mutex mutex;
    return mutex;
}

std::string& FolderValue() {
    static std::string folder;
    return folder;
}

std::string WithSlash(std::string folder) {
    // An empty name becomes "/", the root, which is why PrepareHomeFolder tests its folders for
    // empty first.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

void SetProgramFolder(std::string folder) {
    std::lock_guard lock(FolderMutex());
    FolderValue() = WithSlash(std::move(folder));
}

std::string ProgramFolder() {
    std::lock_guard lock(FolderMutex());
    // Empty means not set yet. ExecutableFolder does not take the mutex, so calling it under the
    // lock cannot block.
    if (FolderValue().empty()) FolderValue() = ExecutableFolder();
    return FolderValue();
}

std::string ConfigFilePath() { return ProgramFolder() + kConfigFileName; }

std::string ExecutableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    return WithSlash(exe.parent_path().string());
}

std::string UserHomeFolder() {
    const char* home = std::getenv("HOME");
    // A relative HOME is ignored like a missing one, as it would depend on the current folder.
    if (home && *home == '/') return home;
    // Without HOME the account says where the user lives; never the current folder.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may give -1 for no fixed limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/')
        return {};
    // The name lies in the local buffer, so it is copied into the returned string.
    return found->pw_dir;
}

std::string ResolveHomeFolder(const std::string& homeOption, const std::string& exeFolder) {
    // The first match wins: the option, a configuration file beside the program, an absolute
    // XDG_DATA_HOME, then the user's home. The option is made absolute, so a later change of the
    // current folder does not move it.
    if (!homeOption.empty()) return WithSlash(fs::absolute(homeOption).lexically_normal().string());
    if (IsFile(WithSlash(exeFolder) + kConfigFileName)) return WithSlash(exeFolder);
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return WithSlash(std::string(xdg) + "/mv215pst");
    const std::string home = UserHomeFolder();
    return home.empty() ? std::string() : WithSlash(home + "/.local/share/mv215pst");
}

std::string ShippedDefaultsFolder(const std::string& exeFolder) {
    std::string here = WithSlash(exeFolder);
    if (IsFile(here + kConfigFileName)) return here;
    // For a program in /usr/bin this looks under /usr/share.
    std::string installed =
        WithSlash((fs::path(here) / ".." / "share" / "mv215pst").lexically_normal().string());
    if (IsFile(installed + kConfigFileName)) return installed;
    return {};
}

std::string PrepareHomeFolder(const std::string& folder, const std::string& defaultsFolder) {
    if (folder.empty())
        return "the home folder cannot be found: HOME is not set and the account names none; "
               "give --home DIR";
    std::error_code ec;
    const bool made = CreateFolders(folder);
    // Saved at once, because the calls that follow can change errno.
    const int error = errno;
    // The folder being there is what counts, whatever CreateFolders returned.
    if (!fs::is_directory(folder, ec))
        return folder + ": the home folder cannot be created (" +
               (made || error == ENOTDIR ? std::string("a file of that name is in the way")
                                         : std::strerror(error)) +
               "); give --home with a folder you may write";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return folder + ": the home folder is not writable (" + std::strerror(errno) +
               "); give --home with a folder you may write";
    std::string home = WithSlash(folder);
    if (!defaultsFolder.empty()) {
        std::string from = WithSlash(defaultsFolder);
        for (const char* name : kShippedFiles) {
            // A file the user already has is never overwritten, and a default that is not shipped
            // is skipped.
            if (IsFile(home + name) || !IsFile(from + name)) continue;
            fs::copy_file(from + name, home + name, ec);
            ::chmod((home + name).c_str(), 0644);
        }
    }
    // The tool writes its settings back, so a read-only configuration file is made writable.
    std::string config = home + kConfigFileName;
    struct stat st {};
    // Covers a configuration file that was there before, which the loop leaves alone. The mask
    // drops the file type bits: mode 0444 becomes 0644.
    if (::stat(config.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0)
        ::chmod(config.c_str(), (st.st_mode & 07777) | S_IWUSR);
    return {};
}

}  // namespace pst
