#pragma once

#include <cstddef>
#include <cstdint>

namespace pst::sim {

// The status reply after its command byte, as terminals send it; multi-byte fields little-endian.
struct StatusReply {
    uint8_t demodulatorState;
    uint8_t decoderState;
    uint8_t interleaverState;
    uint8_t esn[4];
    uint8_t rfMode[2];
    uint8_t min1[2][4];
    uint8_t min2[2][2];
    uint8_t originationMin;
    uint8_t cdmaReceiveState[2];
    uint8_t goodFrames;
    uint8_t analogCorrectedFrames[2];
    uint8_t badFrames[2];
    uint8_t wordSyncs[2];
    uint8_t entryReason[2];
    uint8_t currentChannel[2];
    uint8_t codeChannel;
    uint8_t pilotBase[2];
    uint8_t sid[2];
    uint8_t nid[2];
    uint8_t locationArea[2];
    uint8_t rssi[2];
    uint8_t power;
};

inline constexpr size_t kStatusReplySize = sizeof(StatusReply);
inline constexpr size_t kStatusEsnOffset = offsetof(StatusReply, esn);
inline constexpr size_t kStatusEntryReasonOffset = offsetof(StatusReply, entryReason);
static_assert(kStatusReplySize == 47 && kStatusEsnOffset == 3 && kStatusEntryReasonOffset == 31);

// The entry reason of a terminal taken offline.
inline constexpr uint16_t kEntryReasonOffline = 2;

}  // namespace pst::sim
