/*
 * Carries one NV item to or from the terminal, keeping the not-active notes and the transfer trail
 * in step with the outcome.
 */
#include "servpara/NvItemTransfer.h"

#include "servpara/TransferCodes.h"
#include "servpara/TransferProgress.h"
#include "servpara/TransferTrail.h"

namespace pst {

uint32_t ResultFailure(const MainControl& control, int result) {
    // The last error is consulted only when no reply came; other results map straight to their
    // result code.
    if (result == kResultNoReply && IsRefusal(control.GetLastError()))
        return static_cast<uint32_t>(control.GetLastError());
    return ResultCodeError(result);
}

void TransferNvItem(MainControl& control, bool read, uint16_t item, std::span<uint8_t> value,
                    std::span<const uint8_t> prefix, NotActiveItems* notActive) {
    // Announced before the skip below, so an item left alone still counts as progress. A throw
    // here leaves no trail entry.
    AnnounceTransferItem();
    if (!read && notActive && notActive->IsNotSet(item, prefix, value)) return;
    NvTransferItem transfer;
    transfer.value = value.data();
    transfer.prefix = prefix.empty() ? nullptr : prefix.data();
    transfer.item = item;
    // Both lengths are sent as one byte, so neither span may exceed 255 bytes.
    transfer.valueLength = static_cast<uint8_t>(value.size());
    transfer.prefixLength = static_cast<uint8_t>(prefix.size());
    TrailItem moved{item, !read, {prefix.begin(), prefix.end()}, {}};
    if (!read) moved.value.assign(value.begin(), value.end());
    bool active = true;
    try {
        active = control.NV_Transfer(transfer, read);
    } catch (uint32_t) {
        TrailRecorder::Failed(moved);
        throw;
    }
    // A read's bytes exist only after the transfer, so a failed read is trailed with an empty
    // value.
    if (read) moved.value.assign(value.begin(), value.end());
    if (read && notActive) notActive->Read(item, prefix, active, value);
    TrailRecorder::Moved(moved);
}

}  // namespace pst
