#pragma once

#include <cstddef>
#include <cstdint>

namespace pst {

#pragma pack(push, 1)

// The Mobile IP general settings. The choices hold entry indexes, not what the entries say.
struct MipSettings {
    static constexpr size_t kMaxProfiles = 6;

    uint8_t mode;
    uint8_t retryCount;
    uint8_t rraTime;
    uint8_t retryInterval;
    uint8_t mnHa;
    uint8_t qcDrs;
    uint8_t profileCount;
    uint8_t activeProfile;
    uint8_t profileEnabled[kMaxProfiles];
};

// One user profile slot; from naiLength on it is the value of NV item 465.
struct MipProfile {
    static constexpr size_t kNaiLength = 72;

    uint8_t index;
    uint8_t naiLength;
    char nai[kNaiLength];
    uint8_t mnHaSpiSet;
    uint32_t mnHaSpi;
    uint8_t mnAaaSpiSet;
    uint32_t mnAaaSpi;
    uint8_t reverseTunnelling;
    uint32_t homeAddress;  // first dotted part in the most significant byte
    uint32_t primaryHaAddress;
    uint32_t secondaryHaAddress;
};

// The two shared secrets of a profile slot. They live only in memory and on the terminal.
struct MipSharedSecret {
    static constexpr size_t kSecretLength = 16;

    uint8_t index;
    uint8_t haSecretLength;
    char haSecret[kSecretLength];
    uint8_t aaaSecretLength;
    char aaaSecret[kSecretLength];
};

#pragma pack(pop)

static_assert(sizeof(MipSettings) == 14);
static_assert(offsetof(MipSettings, profileEnabled) == 8);
static_assert(sizeof(MipProfile) == 97);
static_assert(offsetof(MipProfile, naiLength) == 1);
static_assert(offsetof(MipProfile, mnHaSpiSet) == 74);
static_assert(offsetof(MipProfile, mnAaaSpi) == 80);
static_assert(offsetof(MipProfile, homeAddress) == 85);
static_assert(offsetof(MipProfile, secondaryHaAddress) == 93);
static_assert(sizeof(MipSharedSecret) == 35);
static_assert(offsetof(MipSharedSecret, haSecretLength) == 1);
static_assert(offsetof(MipSharedSecret, aaaSecretLength) == 18);

}  // namespace pst
