#include "CoreCode/platform/PortHolders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace pst {

std::vector<PortHolder> FindPortHolders(const std::string& devicePath) {
    namespace fs = std::filesystem;
    std::vector<PortHolder> holders;
    std::error_code ec;
    const fs::path device = fs::canonical(devicePath, ec);
    if (ec) return holders;
    const pid_t self = ::getpid();
    for (const auto& process : fs::directory_iterator("/proc", ec)) {
        const std::string name = process.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str()));
        if (pid == self) continue;
        std::error_code fdError;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
            std::error_code linkError;
            if (fs::read_symlink(fd.path(), linkError) != device || linkError) continue;
            PortHolder holder{pid, {}};
            std::ifstream comm(process.path() / "comm");
            std::getline(comm, holder.name);
            holders.push_back(std::move(holder));
            break;
        }
    }
    return holders;
}

}  // namespace pst
