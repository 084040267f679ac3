#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pst {

// A process that has a device open.
struct PortHolder {
    pid_t pid = 0;
    std::string name;  // its command name
};

// The other processes that hold the device open, found under /proc/*/fd; empty when none is
// found or /proc cannot be read.
std::vector<PortHolder> FindPortHolders(const std::string& devicePath);

}  // namespace pst
