#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "CoreCode/MainControl.h"
#include "servpara/NotActiveItems.h"
#include "servpara/RecordItem.h"

namespace pst {

// The code for a main-control operation that failed with `result`: where the wait for its
// answer ended in the terminal's error response, that refusal's own code; else the result
// code (result OR 0xFFFF0000).
uint32_t ResultFailure(const MainControl& control, int result);

// Reads the item's value into `value`, or writes `value`, after the prefix bytes; raises what
// NV_Transfer raises, or what this thread's transfer watcher raises before the item. With
// `notActive`, a read notes there whether the item holds a value, and a write of an item that is
// not set sends nothing.
void TransferNvItem(MainControl& control, bool read, uint16_t item, std::span<uint8_t> value,
                    std::span<const uint8_t> prefix = {}, NotActiveItems* notActive = nullptr);

}  // namespace pst
