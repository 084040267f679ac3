#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pst {

// How the end of a page transfer is worded, in the window and on the command line alike.

// The words for a code a transfer raised: a result code as text 311 followed by the result's
// own words, any other code as its text.
std::string TransferCodeText(uint32_t code);

// What a write that failed at `item` of `expected` left behind: part of the page in the
// terminal, the terminal offline, and the way back. Empty when no item had begun to move.
std::string PartlyWrittenText(size_t item, size_t expected);

// What a transfer that the user cancelled did and did not do. `unanswered`: the cancel ended
// the wait for the terminal's answer to `item` (0: before the first item), which never came;
// otherwise the transfer stopped before `item`.
struct CancelledTransfer {
    bool writes = false;
    bool unanswered = false;
    size_t item = 0;
    size_t expected = 0;
};
std::string CancelledTransferText(const CancelledTransfer& cancelled);

}  // namespace pst
