/*
 * Finds the other processes that have a device open by comparing their descriptor links under
 * /proc with the device's canonical path. For a pseudo-terminal slave it also looks for the
 * matching master in the same process, which marks that holder as the line's other end instead of
 * a rival. HasRival and HoldersText work on the resulting list alone. Processes whose descriptors
 * this user may not read are passed over, so an empty list does not prove that the device is free.
 */
#include "CoreCode/platform/PortHolders.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace pst {
namespace {

namespace fs = std::filesystem;

// The index of a pseudo-terminal slave (/dev/pts/N); nothing for any other device.
std::optional<int> PtyIndexOf(const fs::path& device) {
    if (device.parent_path().filename() != "pts") return std::nullopt;
    const std::string name = device.filename().string();
    int index = -1;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), index);
    // The whole name must be a number: "3" gives 3, while "ptmx" and "3x" give nothing.
    if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
    return index;
}

// Whether the descriptor is a master whose slave has `index`; /proc/PID/fdinfo says which.
bool IsMasterOf(const fs::path& processPath, const fs::path& fdName, const fs::path& target,
                int index) {
    if (target.filename() != "ptmx") return false;
    std::ifstream info(processPath / "fdinfo" / fdName);
    const std::string key = "tty-index:";
    for (std::string line; std::getline(info, line);)
        if (line.starts_with(key)) return std::atoi(line.c_str() + key.size()) == index;
    return false;
}

}  // namespace

std::vector<PortHolder> FindPortHolders(const std::string& devicePath) {
    std::vector<PortHolder> holders;
    std::error_code ec;
    // Descriptor links show resolved paths, so a symbolic link to the device has to be resolved
    // before comparing.
    const fs::path device = fs::canonical(devicePath, ec);
    if (ec) return holders;
    const std::optional<int> ptyIndex = PtyIndexOf(device);
    const pid_t self = ::getpid();
    for (const auto& process : fs::directory_iterator("/proc", ec)) {
        const std::string name = process.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str()));
        if (pid == self) continue;
        bool holds = false, isOtherEnd = false;
        std::error_code fdError;
        // With the error code, a folder that cannot be opened, as when the process has just ended,
        // gives no entries instead of throwing.
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
            std::error_code linkError;
            const fs::path target = fs::read_symlink(fd.path(), linkError);
            if (linkError) continue;
            if (target == device) holds = true;
            if (ptyIndex && IsMasterOf(process.path(), fd.path().filename(), target, *ptyIndex))
                isOtherEnd = true;
        }
        // Decided after the whole loop because master and slave may turn up in either order. A
        // process with only the master open is not listed.
        if (!holds) continue;
        PortHolder holder{pid, {}, isOtherEnd};
        std::ifstream comm(process.path() / "comm");
        std::getline(comm, holder.name);
        holders.push_back(std::move(holder));
    }
    return holders;
}

bool HasRival(const std::vector<PortHolder>& holders) {
    return std::any_of(holders.begin(), holders.end(),
                       [](const PortHolder& holder) { return !holder.otherEnd; });
}

std::string HoldersText(const std::vector<PortHolder>& holders) {
    const bool rivalsOnly = HasRival(holders);
    std::string text;
    for (const PortHolder& holder : holders)
        if (!rivalsOnly || !holder.otherEnd)
            text += (text.empty() ? "" : ", ") + holder.name + " (process " +
                    std::to_string(holder.pid) + ")";
    return text;
}

}  // namespace pst
