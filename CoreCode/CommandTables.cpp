/*
 * Resolves command ids to packet headers and table indices to NV item numbers. Both lookups pick a
 * constant table by terminal generation and return nothing for an entry it lacks, so they share no
 * changing state.
 */
#include "CoreCode/CommandTables.h"

#include <array>

namespace pst {
namespace {

struct CommandRow {
    int id;
    PacketHeader header;
};

// Marks an index without an item; zero cannot, because kNvIndexEsn maps to item 0.
constexpr uint16_t kNoItem = 0xFFFF;

const CommandRow kLegacyCommandTable[] = {
    {kCmdNvRead, PacketHeader::Command(0x26)},    {kCmdNvWrite, PacketHeader::Command(0x27)},
    {kCmdSpcUnlock, PacketHeader::Command(0x41)}, {kCmdPrlWrite, PacketHeader::Command(0x48)},
    {kCmdPrlRead, PacketHeader::Command(0x49)},   {kCmdVersionQuery, PacketHeader::Command(0x76)},
};

// There is no kCmdVersionQuery row here, so that lookup yields nothing for a current terminal.
const CommandRow kCurrentCommandTable[] = {
    {kCmdNvRead, PacketHeader::Command(0x26)},    {kCmdNvWrite, PacketHeader::Command(0x27)},
    {kCmdSpcUnlock, PacketHeader::Command(0x41)}, {kCmdPrlWrite, PacketHeader::Command(0x48)},
    {kCmdPrlRead, PacketHeader::Command(0x49)},
};

constexpr std::array<uint16_t, kNvItemTableSize> MakeItemTable() {
    std::array<uint16_t, kNvItemTableSize> table{};
    // Without the fill, unused indices would read as item 0.
    table.fill(kNoItem);
    table[kNvIndexAKey] = 25;
    table[kNvIndexAKeyClear1] = 27;
    table[kNvIndexAKeyClear2] = 29;
    table[kNvIndexEsn] = 0;
    table[kNvIndexMru] = 945;
    return table;
}

// Both generations use the same item numbers at the indices the tool needs.
constexpr std::array<uint16_t, kNvItemTableSize> kLegacyItems = MakeItemTable();
constexpr std::array<uint16_t, kNvItemTableSize> kCurrentItems = MakeItemTable();

}  // namespace

std::optional<PacketHeader> LookupCommand(TerminalGeneration generation, int id) {
    // Generic because the two tables differ in length and so in type.
    auto find = [id](const auto& table) -> std::optional<PacketHeader> {
        for (const auto& row : table)
            if (row.id == id) return row.header;
        return std::nullopt;
    };
    return generation == TerminalGeneration::kLegacy ? find(kLegacyCommandTable)
                                                     : find(kCurrentCommandTable);
}

std::optional<uint16_t> NvItemTable(TerminalGeneration generation, int index) {
    // Tested before the cast below, which would turn -1 into a huge index.
    if (index < 0 || index >= kNvItemTableSize) return std::nullopt;
    const auto& table = generation == TerminalGeneration::kLegacy ? kLegacyItems : kCurrentItems;
    const uint16_t item = table[static_cast<size_t>(index)];
    if (item == kNoItem) return std::nullopt;
    return item;
}

// Takes item numbers, not table indices: the A-key is item 25 here but index 10 in the table.
bool IsSecretNvItem(uint16_t item) {
    return item == 25 || item == 1192 || item == 906 || item == 466;
}

}  // namespace pst
