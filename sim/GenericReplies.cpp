/*
 * Builds answer bodies for a simulated terminal and keeps its log mask. The reply builders start
 * from a zeroed struct, fill it from fixed values and the terminal state, and copy it out byte for
 * byte, so a field left unset goes out as zero. NV values come through ItemValue, and those kept
 * per NAM need CurrentNam first to pick the index. LogMask holds state between requests: Configure
 * and Extended work on the same mask, so what one of them sets the other reports.
 */
#include "sim/GenericReplies.h"

#include <algorithm>
#include <cstring>

#include "sim/ByteFields.h"

namespace pst::sim {
namespace {

// The reply structs consist of single bytes and byte arrays, so they have no padding and their
// memory layout is the wire layout. A wider member would bring in alignment gaps and the host's
// byte order.
template <class Reply>
std::vector<uint8_t> BytesOf(const Reply& reply) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&reply);
    return {bytes, bytes + sizeof reply};
}

// Zero-fills the field, then cuts text that is too long. Text that fills the field gets no
// terminator: "09:30:00" takes all 8 bytes of compileTime.
template <size_t N>
void PutChars(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

// NV items the answers are made from.
constexpr uint16_t kSlotCycleIndexItem = 5;
constexpr uint16_t kChannelItem = 20;  // channel A first
constexpr uint16_t kMin1Item = 32;     // the analogue MIN, then the CDMA one
constexpr uint16_t kMin2Item = 33;
constexpr uint16_t kCurrentNamItem = 40;
constexpr uint16_t kMccItem = 176;
constexpr uint16_t kMncItem = 177;
constexpr uint16_t kHomeSidNidItem = 259;
constexpr uint16_t kRoamPreferenceItem = 442;
constexpr uint16_t kHybridPreferenceItem = 562;

// An item's stored bytes after its index byte, or zeros where it holds no value.
NvData ItemValue(const TerminalState& state, uint16_t item, int nam = -1) {
    // For an item kept per NAM, the first byte is the index that Read looks up, so it must be set
    // before the call. It is then dropped by shifting the rest down one place, which makes offsets
    // in the result count from the value itself. Without a `nam` the bytes come back unshifted,
    // which suits items with a single value.
    NvData data{};
    if (nam >= 0) data[0] = static_cast<uint8_t>(nam);
    if (state.nv.Read(item, data) != kNvDone) return NvData{};
    if (nam < 0) return data;
    NvData value{};
    std::copy(data.begin() + 1, data.end(), value.begin());
    return value;
}

// A stored value other than 0 or 1 falls back to NAM 0, so the result is a valid index for the
// per-NAM items. An unset item also reads as 0.
int CurrentNam(const TerminalState& state) {
    const uint8_t nam = ItemValue(state, kCurrentNamItem)[0];
    return nam < 2 ? nam : 0;
}

// Call manager values.
constexpr uint32_t kCallIdle = 0;
constexpr uint32_t kOperatingOffline = 2;
constexpr uint32_t kOperatingOnline = 5;
constexpr uint32_t kSystemCdma = 2;
constexpr uint32_t kModeAutomatic = 2;
constexpr uint32_t kBandAny = 0x3FFFFFFF;
constexpr uint32_t kRoamAny = 0xFF;
constexpr uint32_t kDomainCircuitAndPacket = 2;

// Call processing states of the status snapshot.
constexpr uint8_t kNoService = 0;
constexpr uint8_t kIdle = 2;

// The one pilot the terminal is on.
constexpr uint16_t kPilotIncrement = 4;
constexpr uint16_t kActivePilotPn = 168;
constexpr uint16_t kActivePilotStrength = 10;  // in -0.5 dB steps: -5 dB

// Log configuration operations and their status.
enum : uint32_t {
    kLogDisable = 0,
    kLogRanges = 1,
    kLogValidMask = 2,
    kLogSetMask = 3,
    kLogGetMask = 4
};
constexpr uint32_t kLogDone = 0;
constexpr uint32_t kLogBadEquipment = 1;
constexpr size_t kLogEquipmentCount = 16;
constexpr size_t kLogHeader = 7;  // after the command byte: 3 pad bytes and the operation

// Grows the vector first, because PutLe32 writes into bytes that must already exist.
void AppendLe32(std::vector<uint8_t>& out, uint32_t value) {
    const size_t at = out.size();
    out.resize(at + 4);
    PutLe32(out, at, value);
}

}  // namespace

std::vector<uint8_t> VersionInfoBody(const TerminalState& state) {
    VersionInfoReply r{};
    PutChars(r.compileDate, "Jan 15 2025");
    PutChars(r.compileTime, "09:30:00");
    PutChars(r.releaseDate, "Jan 15 2025");
    PutChars(r.releaseTime, "09:30:00");
    PutChars(r.versionDirectory, state.hardwareId);
    r.stationClassMark = 0x2A;
    r.caiRevision = 6;
    r.mobileModel = 215;
    PutLe16(r.firmwareRevision, 0, 0x0100);
    r.slotCycleIndex = ItemValue(state, kSlotCycleIndexItem)[0];
    r.msmRevision[0] = 1;
    return BytesOf(r);
}

std::vector<uint8_t> CallManagerStateBody(const TerminalState& state, bool offline) {
    CallManagerStateReply r{};
    const int nam = CurrentNam(state);
    const NvData roam = ItemValue(state, kRoamPreferenceItem, nam);
    PutLe32(r.callState, 0, kCallIdle);
    PutLe32(r.operatingMode, 0, offline ? kOperatingOffline : kOperatingOnline);
    PutLe32(r.systemMode, 0, kSystemCdma);
    PutLe32(r.modePreference, 0, kModeAutomatic);
    PutLe32(r.bandPreference, 0, kBandAny);
    // A stored preference of 0, which is also what an unset item gives, is reported as kRoamAny.
    PutLe32(r.roamPreference, 0, roam[0] ? roam[0] : kRoamAny);
    PutLe32(r.serviceDomainPreference, 0, kDomainCircuitAndPacket);
    PutLe32(r.hybridPreference, 0, ItemValue(state, kHybridPreferenceItem)[0]);
    return BytesOf(r);
}

std::vector<uint8_t> StatusSnapshotBody(const TerminalState& state, bool offline) {
    StatusSnapshotReply r{};
    const int nam = CurrentNam(state);
    // The item holds two 4-byte MINs, so offset 4 skips the analogue one; the mask keeps its 24
    // bits. MIN2 is laid out the same way with 2-byte values, of which 10 bits count.
    const uint32_t min1 = GetLe32(ItemValue(state, kMin1Item, nam), 4) & 0xFFFFFF;
    const uint16_t min2 = GetLe16(ItemValue(state, kMin2Item, nam), 2) & 0x3FF;
    const NvData sidNid = ItemValue(state, kHomeSidNidItem, nam);
    PutLe32(r.esn, 0, state.esn);
    for (size_t i = 0; i < 3; ++i) r.imsiS1[i] = static_cast<uint8_t>(min1 >> (8 * i));
    PutLe16(r.imsiS2, 0, min2);
    // The 34-bit number has MIN2 above MIN1. With min2 0x2AB and min1 0x123456 it is 0x2AB123456,
    // sent as 56 34 12 AB 02 00 00 00.
    const uint64_t imsiS = (static_cast<uint64_t>(min2) << 24) | min1;
    for (size_t i = 0; i < 8; ++i) r.imsiS[i] = static_cast<uint8_t>(imsiS >> (8 * i));
    r.imsi1112 = ItemValue(state, kMncItem, nam)[0];
    std::copy_n(ItemValue(state, kMccItem, nam).begin(), 2, r.mcc);
    r.imsiAddressNumber = 0xFF;  // a class 0 IMSI
    std::copy_n(sidNid.begin(), 2, r.sid);
    std::copy_n(sidNid.begin() + 2, 2, r.nid);
    r.protocolRevision = r.protocolRevisionInUse = r.mobileProtocolRevision = 6;
    r.bandClass = 0;  // cellular
    std::copy_n(ItemValue(state, kChannelItem, nam).begin(), 2, r.channel);
    r.operationMode = 1;  // CDMA
    r.state = offline ? kNoService : kIdle;
    return BytesOf(r);
}

std::vector<uint8_t> PilotSetsBody(bool offline) {
    PilotSetsReply r{};
    PutLe16(r.pilotIncrement, 0, kPilotIncrement);
    // Offline, the counts and pilot slots stay zero, but the body keeps its full size.
    if (!offline) {
        r.activeCount = 1;
        PutLe16(r.pilots[0], 0, kActivePilotPn);
        PutLe16(r.pilots[0], 2, kActivePilotStrength);
    }
    return BytesOf(r);
}

// Replaces the whole mask: items beyond `bits` end up off, and bits past kItemCount are ignored.
// With `bits` 10, the second byte contributes just its two lowest bits. The caller must have
// checked that `mask` holds enough bytes, and `mask` must not point into m_mask, which is cleared
// first.
void LogMask::Set(std::span<const uint8_t> mask, uint32_t bits) {
    Clear();
    for (uint32_t i = 0; i < std::min(bits, kItemCount); ++i)
        if (mask[i / 8] & (1u << (i % 8))) m_mask[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
}

// The answer echoes the 7 header bytes, then adds a status and data that depend on the operation.
// A malformed request gives an error code, while an unknown equipment gives a normal answer with a
// bad status inside.
Answer LogMask::Configure(std::span<const uint8_t> body) {
    if (body.size() < kLogHeader) return {kErrBadLength, {}};
    const uint32_t operation = GetLe32(body, 3);
    Answer a{0, std::vector<uint8_t>(body.begin(), body.begin() + kLogHeader)};
    switch (operation) {
        case kLogDisable:
            Clear();
            AppendLe32(a.body, kLogDone);
            return a;
        case kLogRanges:
            AppendLe32(a.body, kLogDone);
            // One value per equipment number, the highest item it has: 1023 for kEquipment and 0
            // for the other fifteen.
            for (uint32_t equipment = 0; equipment < kLogEquipmentCount; ++equipment)
                AppendLe32(a.body, equipment == kEquipment ? kItemCount - 1 : 0);
            return a;
        case kLogValidMask:
        case kLogSetMask:
        case kLogGetMask:
            break;
        default:
            return {kErrBadParameter, {}};
    }
    if (body.size() < kLogHeader + 4) return {kErrBadLength, {}};
    const uint32_t equipment = GetLe32(body, kLogHeader);
    if (operation == kLogSetMask) {
        if (body.size() < kLogHeader + 8) return {kErrBadLength, {}};
        const uint32_t items = GetLe32(body, kLogHeader + 4);
        const auto mask = body.subspan(kLogHeader + 8);
        // The sum is done in 64 bits because in 32 bits a count of 0xFFFFFFFF would wrap to 6, ask
        // for 0 mask bytes and let Set read past the end.
        if (mask.size() < (static_cast<uint64_t>(items) + 7) / 8) return {kErrBadLength, {}};
        if (equipment == kEquipment) Set(mask, items);
    }
    // Reached by a set request too: for another equipment its length is still checked, but the
    // mask stays as it was.
    if (equipment != kEquipment) {
        AppendLe32(a.body, kLogBadEquipment);
        AppendLe32(a.body, equipment);
        AppendLe32(a.body, 0);
        return a;
    }
    AppendLe32(a.body, kLogDone);
    AppendLe32(a.body, equipment);
    AppendLe32(a.body, kItemCount);
    // Valid mask reports all 1024 items as available. Get and set both return the current mask, so
    // a set is answered with what was really kept, in full length even if fewer items were sent.
    if (operation == kLogValidMask)
        a.body.insert(a.body.end(), kItemCount / 8, 0xFF);
    else
        a.body.insert(a.body.end(), m_mask.begin(), m_mask.end());
    return a;
}

Answer LogMask::Extended(std::span<const uint8_t> body) {
    if (body.size() < 2) return {kErrBadLength, {}};
    const uint16_t bits = GetLe16(body, 0);
    // A query is answered before the mask length is looked at, so the two count bytes are enough.
    // The answer is the count 1024, sent as 00 04, and 128 mask bytes.
    if (bits == 0) {
        Answer a{0, std::vector<uint8_t>(2)};
        PutLe16(a.body, 0, static_cast<uint16_t>(kItemCount));
        a.body.insert(a.body.end(), m_mask.begin(), m_mask.end());
        return a;
    }
    const auto mask = body.subspan(2);
    if (mask.size() < (bits + 7u) / 8) return {kErrBadLength, {}};
    Set(mask, bits);
    return {};
}

}  // namespace pst::sim
