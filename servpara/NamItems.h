#pragma once

#include <cstddef>

#include "servpara/NamRecord.h"
#include "servpara/RecordItem.h"

namespace pst {

// The items of one NAM, each with the NAM index as its prefix. The same list, in this order,
// serves reading and writing.
inline constexpr RecordItem kNamItems[] = {
    {176, offsetof(NamRecord, imsiMcc), 2},
    {177, offsetof(NamRecord, imsi1112), 1},
    {32, offsetof(NamRecord, min1), 8},
    {33, offsetof(NamRecord, min2), 4},
    {264, offsetof(NamRecord, trueImsiMcc), 2},
    {265, offsetof(NamRecord, trueImsi1112), 1},
    {262, offsetof(NamRecord, trueMin1), 8},
    {263, offsetof(NamRecord, trueMin2), 4},
    {20, offsetof(NamRecord, primaryChannelA), 4},    // A, then B
    {21, offsetof(NamRecord, secondaryChannelA), 4},  // A, then B
    {10, offsetof(NamRecord, preferredMode), 2},
    {37, offsetof(NamRecord, accessOverloadClass), 2},
    {259, offsetof(NamRecord, homeSidNid), 80},
    {43, offsetof(NamRecord, namName), 12},
    {215, offsetof(NamRecord, dirNumberCount), 16},  // the count, then the 15 digit codes
    {285, offsetof(NamRecord, evrcEnabled), 7},      // EVRC, then the three service options
    {34, offsetof(NamRecord, homeSidRegistration), 2},
    {35, offsetof(NamRecord, foreignSidRegistration), 2},
    {36, offsetof(NamRecord, foreignNidRegistration), 2},
};
static_assert(ItemsFit<NamRecord>(kNamItems));

}  // namespace pst
