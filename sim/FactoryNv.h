#pragma once

#include <map>

#include "sim/NvStore.h"

namespace pst::sim {

// The NV values a terminal leaves the factory with: every item the service parameter pages
// read and write, per NAM and per MIP profile where the item has copies.
std::map<NvStore::Key, NvData> FactoryNvItems();

}  // namespace pst::sim
