#pragma once

#include <cstddef>
#include <cstdint>

namespace pst {

#pragma pack(push, 1)

// The settings of the Others page. Use FreshOthersRecord() for a new one: its emergency
// codes are 0xFF, which is the empty entry.
struct OthersRecord {
    static constexpr size_t kEmergencyCodes = 10;
    static constexpr size_t kEmergencyCodeSize = 5;
    static constexpr size_t kAuthTextLength = 127;
    static constexpr size_t kDsCodeLength = 5;

    uint8_t scpRelease0;
    uint8_t hybridPreference;
    uint8_t voicePrivacy;
    uint8_t emergencyCodesEnabled;
    uint8_t usePrlFile;
    uint8_t emergencyCodes[kEmergencyCodes][kEmergencyCodeSize];
    uint8_t akeyFormat;  // 0 decimal, 1 hexadecimal
    uint8_t hdrRxDiversity;
    uint16_t cdmaRxDiversity;
    char evdoUser[kAuthTextLength];  // NUL-terminated when shorter than 127
    char evdoPassword[kAuthTextLength];
    char pppUser[kAuthTextLength];
    char pppPassword[kAuthTextLength];
    uint8_t sci;
    char dsCode[kDsCodeLength];  // NUL-padded
    uint16_t dsCodeWords[2];
};

#pragma pack(pop)

static_assert(sizeof(OthersRecord) == 577);
static_assert(offsetof(OthersRecord, emergencyCodes) == 5);
static_assert(offsetof(OthersRecord, akeyFormat) == 55);
static_assert(offsetof(OthersRecord, cdmaRxDiversity) == 57);
static_assert(offsetof(OthersRecord, evdoUser) == 59);
static_assert(offsetof(OthersRecord, evdoPassword) == 186);
static_assert(offsetof(OthersRecord, pppUser) == 313);
static_assert(offsetof(OthersRecord, pppPassword) == 440);
static_assert(offsetof(OthersRecord, sci) == 567);
static_assert(offsetof(OthersRecord, dsCode) == 568);
static_assert(offsetof(OthersRecord, dsCodeWords) == 573);

OthersRecord FreshOthersRecord();

}  // namespace pst
