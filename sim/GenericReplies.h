#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/TerminalState.h"

namespace pst::sim {

// The requests every CDMA terminal answers, whoever made it. Each answer below is the body after
// the request's header; multi-byte fields are little-endian.
inline constexpr uint8_t kDiagVersionInfo = 0x00;
inline constexpr uint8_t kDiagEsn = 0x01;
inline constexpr uint8_t kDiagPilotSets = 0x40;
inline constexpr uint8_t kDiagExtendedLogMask = 0x5D;
inline constexpr uint8_t kDiagEventReport = 0x60;
inline constexpr uint8_t kDiagStatusSnapshot = 0x63;
inline constexpr uint8_t kDiagLogConfig = 0x73;
inline constexpr uint8_t kCallManagerSubsystem = 0x0F;
inline constexpr uint16_t kSubCallManagerState = 0x0000;

// Version information: build and release stamps, then the terminal's classes and revisions.
struct VersionInfoReply {
    char compileDate[11];  // "Mmm dd yyyy"
    char compileTime[8];   // "hh:mm:ss"
    char releaseDate[11];
    char releaseTime[8];
    char versionDirectory[8];
    uint8_t stationClassMark;
    uint8_t caiRevision;
    uint8_t mobileModel;
    uint8_t firmwareRevision[2];
    uint8_t slotCycleIndex;
    uint8_t msmRevision[2];  // major, minor
};
static_assert(sizeof(VersionInfoReply) == 54);

// Call manager state: ten 32-bit values.
struct CallManagerStateReply {
    uint8_t callState[4];
    uint8_t operatingMode[4];
    uint8_t systemMode[4];
    uint8_t modePreference[4];
    uint8_t bandPreference[4];
    uint8_t roamPreference[4];
    uint8_t serviceDomainPreference[4];
    uint8_t acquisitionOrderPreference[4];
    uint8_t hybridPreference[4];
    uint8_t networkSelectionMode[4];
};
static_assert(sizeof(CallManagerStateReply) == 40);

// Status snapshot: the identity in use, the system and the call processing state.
struct StatusSnapshotReply {
    uint8_t esn[4];
    uint8_t imsiS1[3];
    uint8_t imsiS2[2];
    uint8_t imsiS[8];
    uint8_t imsi1112;
    uint8_t mcc[2];
    uint8_t imsiAddressNumber;
    uint8_t sid[2];
    uint8_t nid[2];
    uint8_t protocolRevision;
    uint8_t protocolRevisionInUse;
    uint8_t mobileProtocolRevision;
    uint8_t bandClass;
    uint8_t channel[2];
    uint8_t operationMode;
    uint8_t state;
    uint8_t subState;
};
static_assert(sizeof(StatusSnapshotReply) == 34);

// Pilot sets: the increment, the three counts, then room for every pilot (active, candidate,
// neighbour, in that order), each its PN offset and strength.
inline constexpr size_t kPilotSlots = 52;
struct PilotSetsReply {
    uint8_t pilotIncrement[2];
    uint8_t activeCount;
    uint8_t candidateCount;
    uint8_t neighbourCount;
    uint8_t pilots[kPilotSlots][4];
};
static_assert(sizeof(PilotSetsReply) == 213);

// Error responses: the code, then the request as it came.
inline constexpr uint8_t kErrBadCommand = 0x13;
inline constexpr uint8_t kErrBadParameter = 0x14;
inline constexpr uint8_t kErrBadLength = 0x15;
inline constexpr uint8_t kErrNotAccepted = 0x16;
inline constexpr uint8_t kErrBadMode = 0x18;
inline constexpr uint8_t kErrSpcLocked = 0x42;
inline constexpr uint8_t kErrBadSecurityMode = 0x47;  // the command needs another security state

// An answer body, or the error response that replaces it.
struct Answer {
    uint8_t error = 0;
    std::vector<uint8_t> body;
};

std::vector<uint8_t> VersionInfoBody(const TerminalState& state);
// With the NAM in use's roaming preference.
std::vector<uint8_t> CallManagerStateBody(const TerminalState& state, bool offline);
// From the NAM in use: its IMSI, home system and primary channel.
std::vector<uint8_t> StatusSnapshotBody(const TerminalState& state, bool offline);
// An idle terminal on one pilot; none while offline.
std::vector<uint8_t> PilotSetsBody(bool offline);

// The log mask of the terminal's one log equipment, the CDMA items: clear at power-on, as on a
// terminal with logging off, and set by the host; the terminal has nothing to log, so it sends no
// log records whatever the mask.
class LogMask {
public:
    static constexpr uint32_t kEquipment = 1;
    static constexpr uint32_t kItemCount = 1024;

    // Log configuration 0x73: body after the command byte.
    Answer Configure(std::span<const uint8_t> body);
    // Extended log mask 0x5D: a bit count of 0 asks for the mask; any other count sets it.
    Answer Extended(std::span<const uint8_t> body);
    void Clear() { m_mask.assign(kItemCount / 8, 0); }

private:
    void Set(std::span<const uint8_t> mask, uint32_t bits);

    std::vector<uint8_t> m_mask = std::vector<uint8_t>(kItemCount / 8, 0);
};

}  // namespace pst::sim
