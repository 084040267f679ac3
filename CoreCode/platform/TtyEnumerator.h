#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pst {

// One present tty as sysfs shows it.
struct TtyEntry {
    std::string name;        // e.g. "ttyUSB0"
    std::string devicePath;  // <dev root>/<name>
    // The USB interface string of the port (at most 255 bytes), empty when it has none.
    std::string description;
    // A serial port by its name (ttyS, ttyUSB, ttyACM ...), not a printer or another tty.
    bool serial = false;
};

// The sysfs root, moved by PST_SYSFS_ROOT for tests; never ends with '/'.
std::string SysfsRoot();

// The present ttys under <sysfsRoot>/class/tty in natural name order (ttyUSB2 before
// ttyUSB10), with their device paths below `devRoot`. A tty without a device behind it
// (virtual console, pseudo-terminal, serial line without a UART) is not present; an entry
// that cannot be read is passed over. Nothing when the folder cannot be listed.
std::optional<std::vector<TtyEntry>> ListTtys(const std::string& sysfsRoot,
                                              const std::string& devRoot);

}  // namespace pst
