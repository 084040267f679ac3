// Finding a data card's ports; a link-layer file, so it has the HOST_ prefix.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CoreCode/platform/TtyEnumerator.h"
#include "logging/TextIds.h"

namespace pst {

// Interface strings of a data card's USB ports.
inline constexpr std::string_view kCardAppInterfaceName =
    "KORVAN Velmora - 3G Application Interface";
inline constexpr std::string_view kCardPcUiInterfaceName = "KORVAN Velmora - 3G PC UI Interface";

// Results of FindCardPort; they become the link's last error.
enum CardPortResult : int {
    kCardPortFound = 0,
    kCardPortListFailed = text_id::ERR_CARD_PORT_UNREADABLE,
    kCardPortNotFound = text_id::ERR_NO_DATA_CARD,
    kCardPortVanished = text_id::ERR_DATA_CARD_VANISHED,
};

// Lists the present ttys; nothing when the list cannot be read.
using TtyLister = std::function<std::optional<std::vector<TtyEntry>>()>;

// The system's ttys: below SysfsRoot(), with device paths below DevRoot().
std::optional<std::vector<TtyEntry>> ListSystemTtys();

// Finds the card's application-interface port; each of its two walks asks `listTtys` for
// the ports. On kCardPortFound stores the device path in `devicePath` when one is given.
// When several cards are plugged in, the first in name order wins.
int FindCardPort(std::string* devicePath = nullptr, const TtyLister& listTtys = ListSystemTtys);

// The device paths of the present serial ports other than a card's, in name order; true
// when at least one was stored.
bool ListOtherComPorts(std::vector<std::string>& ports);

}  // namespace pst
