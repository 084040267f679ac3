#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "CoreCode/MainControl.h"

namespace pst {

// What keeps an SPC text from going to the terminal: 21114 when it is empty, 21116 when it is
// not six decimal digits; 0 when it may go.
uint32_t SpcFormatError(std::string_view spc);

// The SPC steps in front of the terminal transfers. Each holds the device lock throughout and
// raises a uint32_t code; an SPC that gets no answer raises 21117 and is not sent again, and
// one that never went out because the command probe before it got no answer raises 21126.

// Takes the terminal offline first when asked (301 when it does not go), then unlocks it with
// the SPC: 21115 when the terminal rejects it, else the result code in a code of 0x10000 or
// more.
void UnlockForTable(MainControl& control, const std::string& spc, bool offlineFirst);
// The SPC of a page's own action: 21114, 21116 for a malformed or rejected SPC.
void CheckPageSpc(MainControl& control, const std::string& spc);
// The window's SPC before a table read or write: 21114, 21116 for a malformed SPC, 1003 when
// the unlock fails.
void CheckWindowSpc(MainControl& control, const std::string& spc);

}  // namespace pst
