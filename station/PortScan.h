#pragma once

#include <string>
#include <vector>

namespace pst::station {

// The ports a station serves: fixed paths, a glob pattern and the data cards (found by their
// application interface string below the sysfs root). Scan lists those present now.
struct PortScan {
    std::vector<std::string> paths;
    std::string pattern;
    bool dataCards = false;

    std::vector<std::string> Scan() const;
};

}  // namespace pst::station
