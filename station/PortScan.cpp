#include "station/PortScan.h"

#include <glob.h>

#include <algorithm>
#include <filesystem>

#include "CoreCode/HOST_CardPort.h"

namespace pst::station {

std::vector<std::string> PortScan::Scan() const {
    std::vector<std::string> present;
    std::error_code ec;
    // A link whose line is gone points nowhere: its port is not present.
    for (const auto& path : paths)
        if (std::filesystem::exists(path, ec)) present.push_back(path);
    if (!pattern.empty()) {
        glob_t found{};
        if (::glob(pattern.c_str(), 0, nullptr, &found) == 0)
            for (size_t i = 0; i < found.gl_pathc; ++i)
                // A pattern serves ports only: a character device or a link to one, never a
                // file or folder that happens to match it.
                if (std::filesystem::is_character_file(found.gl_pathv[i], ec))
                    present.emplace_back(found.gl_pathv[i]);
        ::globfree(&found);
    }
    if (dataCards)
        for (const auto& tty : ListSystemTtys().value_or(std::vector<TtyEntry>{}))
            if (tty.description == kCardAppInterfaceName) present.push_back(tty.devicePath);
    std::sort(present.begin(), present.end());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    return present;
}

}  // namespace pst::station
