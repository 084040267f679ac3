#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pst {

// A process that has a device open.
struct PortHolder {
    pid_t pid = 0;
    std::string name;  // its command name
    // It also holds the master side of the pseudo-terminal: the line's other end (a virtual
    // terminal), not a program that would read the terminal's answers.
    bool otherEnd = false;
};

// The other processes that hold the device open, found under /proc/*/fd; empty when none is
// found or /proc cannot be read.
std::vector<PortHolder> FindPortHolders(const std::string& devicePath);

// Whether a holder other than the line's other end has the device open.
bool HasRival(const std::vector<PortHolder>& holders);

// "minicom (process 4242), screen (process 77)": the rivals, or every holder when none is one.
std::string HoldersText(const std::vector<PortHolder>& holders);

}  // namespace pst
