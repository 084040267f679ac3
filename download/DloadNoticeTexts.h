#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "CoreCode/DloadTaskInterface.h"

namespace pst {

// How the download window and the command line word the task's notices.

// The status line of a state notice; empty for the states that show none.
std::string DloadStateText(const DloadNotice& notice);
// The message of an error notice: the task's whole explanation when it gave one, else the
// code's text, used as a format with the detail when there is one. Empty when the code has no
// text.
std::string DloadErrorMessage(const DloadNotice& notice);
// The bar position of a progress notice: done × 100 / total; nothing without a total.
std::optional<int> DloadProgressPercent(const DloadNotice& notice);

}  // namespace pst
