#pragma once

#include <cstdint>
#include <optional>

#include "CoreCode/HOST_HDLC.h"

namespace pst {

enum class TerminalGeneration { kLegacy, kCurrent };

// The logical commands resolved per terminal generation.
enum CommandId : int {
    kCmdNvRead = 90001,
    kCmdNvWrite = 90002,
    kCmdSpcUnlock = 90003,
    kCmdPrlWrite = 90004,
    kCmdPrlRead = 90005,
    kCmdVersionQuery = 151,
};

// The header each generation's table gives a command id; nothing when the table lacks it.
std::optional<PacketHeader> LookupCommand(TerminalGeneration generation, int id);

// NV item numbers by table index (0..61); nothing for an index the tool has no item for.
inline constexpr int kNvItemTableSize = 62;
std::optional<uint16_t> NvItemTable(TerminalGeneration generation, int index);

enum NvItemIndex : int {
    kNvIndexAKey = 10,
    kNvIndexAKeyClear1 = 13,
    kNvIndexAKeyClear2 = 14,
    kNvIndexEsn = 53,
    kNvIndexMru = 61,
};

// Items whose value bytes never appear in a trace: the A-key, the PPP and EVDO passwords and
// the Mobile IP shared secrets.
bool IsSecretNvItem(uint16_t item);

}  // namespace pst
