#pragma once

#include <string>

#include "logging/PrivateFile.h"

namespace pst {

// Makes the log folder ready: creates it with every missing parent when it is not there, with
// the mode of `sharing`. Why it cannot hold the logs ("<folder>: ..."), or empty when it can. A
// folder below /proc or /sys is never created, and a folder that is there keeps its
// permissions.
std::string PrepareLogFolder(const std::string& folder,
                             FileSharing sharing = FileSharing::kPrivate);

}  // namespace pst
