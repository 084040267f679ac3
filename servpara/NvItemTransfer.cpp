#include "servpara/NvItemTransfer.h"

#include "servpara/TransferProgress.h"

namespace pst {

void TransferNvItem(MainControl& control, bool read, uint16_t item, std::span<uint8_t> value,
                    std::span<const uint8_t> prefix) {
    AnnounceTransferItem();
    NvTransferItem transfer;
    transfer.value = value.data();
    transfer.prefix = prefix.empty() ? nullptr : prefix.data();
    transfer.item = item;
    transfer.valueLength = static_cast<uint8_t>(value.size());
    transfer.prefixLength = static_cast<uint8_t>(prefix.size());
    control.NV_Transfer(transfer, read);
}

}  // namespace pst
