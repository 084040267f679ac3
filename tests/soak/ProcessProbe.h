#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace pst::soak {

// How many threads this process runs now.
inline int ThreadCount() {
    int count = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++count;
    return count;
}

// The resident memory of this process in kilobytes (VmRSS), 0 when it cannot be read.
inline uint64_t ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6));
    return 0;
}

}  // namespace pst::soak
