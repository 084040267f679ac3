#pragma once

#include <string>

namespace pst {

// Makes the log folder ready: creates it with every missing parent when it is not there. Why
// it cannot hold the logs ("<folder>: ..."), or empty when it can. A folder below /proc or /sys
// is never created, and no folder's permissions are ever changed.
std::string PrepareLogFolder(const std::string& folder);

}  // namespace pst
