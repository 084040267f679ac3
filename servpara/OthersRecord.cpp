/*
 * Zeroes a new settings record, then fills its emergency codes with 0xFF.
 */
#include "servpara/OthersRecord.h"

#include <cstring>

namespace pst {

OthersRecord FreshOthersRecord() {
    OthersRecord record{};
    std::memset(record.emergencyCodes, 0xFF, sizeof(record.emergencyCodes));
    return record;
}

}  // namespace pst
