#include "CoreCode/HOST_CardPort.h"

#include <algorithm>

#include "logging/ToolConfig.h"

namespace pst {
namespace {

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

std::optional<std::vector<TtyEntry>> ListSystemTtys() { return ListTtys(SysfsRoot(), DevRoot()); }

int FindCardPort(std::string* devicePath, const TtyLister& listTtys) {
    // The first walk wants the exact name; the port is taken from a fresh list, so a card
    // unplugged in between is told apart from a card that was never there.
    const auto first = listTtys();
    if (!first) return kCardPortListFailed;
    const bool present = std::any_of(first->begin(), first->end(), [](const TtyEntry& e) {
        return e.description == kCardAppInterfaceName;
    });
    if (!present) return kCardPortNotFound;

    const auto second = listTtys();
    if (!second) return kCardPortListFailed;
    const auto card = std::find_if(second->begin(), second->end(), [](const TtyEntry& e) {
        return Contains(e.description, kCardAppInterfaceName);
    });
    if (card == second->end()) return kCardPortVanished;

    if (devicePath) *devicePath = card->devicePath;
    return kCardPortFound;
}

bool ListOtherComPorts(std::vector<std::string>& ports) {
    ports.clear();
    const auto ttys = ListSystemTtys();
    if (!ttys) return false;
    for (const TtyEntry& tty : *ttys) {
        if (!tty.serial) continue;
        if (Contains(tty.description, kCardAppInterfaceName) ||
            Contains(tty.description, kCardPcUiInterfaceName)) {
            continue;
        }
        ports.push_back(tty.devicePath);
    }
    return !ports.empty();
}

}  // namespace pst
