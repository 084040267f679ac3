#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "CoreCode/DiagPackets.h"

namespace pst {

// One NV item that carries a stretch of a packed record: its number and where its value lies.
struct RecordItem {
    uint16_t item;
    size_t offset;
    size_t length;
};

// Whether every item of a list lies inside the record and fits one NV request with a prefix
// of at most one byte.
template <class Record, size_t N>
constexpr bool ItemsFit(const RecordItem (&items)[N]) {
    for (const RecordItem& i : items)
        if (i.offset + i.length > sizeof(Record) || i.length + 1 > diag::kNvDataSize) return false;
    return true;
}

// The bytes of a record that an item carries. The record's packed multi-byte fields travel as
// these bytes (the records are little-endian like the terminal's values), never through
// references to the fields themselves.
template <class Record>
std::span<uint8_t> ItemBytes(Record& record, const RecordItem& item) {
    static_assert(std::is_trivially_copyable_v<Record>);
    return std::span<uint8_t>(reinterpret_cast<uint8_t*>(&record) + item.offset, item.length);
}
template <class Record>
std::span<const uint8_t> ItemBytes(const Record& record, const RecordItem& item) {
    static_assert(std::is_trivially_copyable_v<Record>);
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&record) + item.offset,
                                    item.length);
}

}  // namespace pst
