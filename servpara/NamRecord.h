#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace pst {

static_assert(std::endian::native == std::endian::little,
              "the records are the terminal's little-endian NV payloads byte for byte");

#pragma pack(push, 1)

struct SidNidPair {
    uint16_t sid;
    uint16_t nid;
};

// One NAM, field after field as its NV items carry it. A fresh record is all zero bytes.
// Entry 1 of the access overload class and of the three registration flags is never shown:
// it travels unchanged from a read to the next write.
struct NamRecord {
    static constexpr size_t kNameLength = 12;
    static constexpr size_t kDirDigits = 15;
    static constexpr size_t kSidNidPairs = 20;

    uint16_t primaryChannelA;
    uint16_t primaryChannelB;
    uint16_t secondaryChannelA;
    uint16_t secondaryChannelB;
    uint32_t min1[2];  // IMSI_S1, both entries equal after an edit; the page shows entry 2
    uint16_t min2[2];  // IMSI_S2
    uint32_t trueMin1[2];
    uint16_t trueMin2[2];
    uint16_t imsiMcc;
    uint8_t imsi1112;
    uint16_t trueImsiMcc;
    uint8_t trueImsi1112;
    uint16_t preferredMode;
    uint8_t accessOverloadClass[2];
    char namName[kNameLength];  // NUL-padded, no terminator when 12 long
    uint8_t dirNumberCount;
    uint8_t dirNumberDigits[kDirDigits];
    uint8_t homeSidRegistration[2];
    uint8_t foreignSidRegistration[2];
    uint8_t foreignNidRegistration[2];
    SidNidPair homeSidNid[kSidNidPairs];
    uint8_t evrcEnabled;
    uint16_t homePageServiceOption;
    uint16_t homeOrigServiceOption;
    uint16_t roamOrigServiceOption;
};

#pragma pack(pop)

static_assert(sizeof(SidNidPair) == 4);
static_assert(sizeof(NamRecord) == 163);
static_assert(offsetof(NamRecord, min1) == 8);
static_assert(offsetof(NamRecord, min2) == 16);
static_assert(offsetof(NamRecord, trueMin1) == 20);
static_assert(offsetof(NamRecord, trueMin2) == 28);
static_assert(offsetof(NamRecord, imsiMcc) == 32);
static_assert(offsetof(NamRecord, trueImsiMcc) == 35);
static_assert(offsetof(NamRecord, preferredMode) == 38);
static_assert(offsetof(NamRecord, accessOverloadClass) == 40);
static_assert(offsetof(NamRecord, namName) == 42);
static_assert(offsetof(NamRecord, dirNumberCount) == 54);
static_assert(offsetof(NamRecord, homeSidRegistration) == 70);
static_assert(offsetof(NamRecord, homeSidNid) == 76);
static_assert(offsetof(NamRecord, evrcEnabled) == 156);
static_assert(offsetof(NamRecord, roamOrigServiceOption) == 161);

}  // namespace pst
