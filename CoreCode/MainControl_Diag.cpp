// The DIAG and NV commands of the main control object.
#include <cstring>

#include "CoreCode/MainControl.h"
#include "CoreCode/platform/Tick.h"

namespace pst {
namespace {

constexpr uint8_t kNvRead = 0x26;
constexpr uint8_t kNvWrite = 0x27;
constexpr uint8_t kStatusCommand = 0x0C;
constexpr uint8_t kModeChange = 0x29;
constexpr uint16_t kModeOffline = 1;
constexpr size_t kNvPayloadSize = 132;  // item, data, status
constexpr size_t kStatusOfflineOffset = 31;
constexpr uint16_t kStatusOffline = 2;
constexpr size_t kVersionReplySize = 62;
constexpr size_t kVersionFieldSize = 31;
constexpr size_t kSpcLength = 6;
constexpr size_t kPrlWriteFragmentSize = 125;
constexpr size_t kPrlReadReplySize = 127;
constexpr int kNvAttempts = 3;
constexpr int kNvTransferSends = 3;
constexpr int kOfflineRounds = 5;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

void SetResult(int* result, int value) {
    if (result) *result = value;
}

// The NV status of a reply, as a result code.
int NvStatusResult(uint16_t status) {
    switch (status) {
        case 0: return -1;  // success
        case 3: return kResultNvFull;
        case 5: return kResultNvEmpty;
        case 6: return kResultNvInvalid;
        case 7: return kResultNvReadOnly;
        case 9: return kResultOutOfMemory;
        default: return kResultNvFailed;
    }
}

// The probe payload: an NV read of item 0 whose data starts with the signature.
std::array<uint8_t, kNvPayloadSize> ProbePayload() {
    std::array<uint8_t, kNvPayloadSize> payload{};
    PutLe32(&payload[2], kProbeSignature);
    return payload;
}

bool CarriesSignature(const uint8_t* reply) { return Le32(&reply[2]) == kProbeSignature; }

// The PRL write status of a fragment's answer, as a result code (-1 for success).
int PrlWriteResult(const uint8_t* reply) {
    switch (reply[0]) {
        case 0: return -1;
        case 2: return kResultPrlOrder;
        case 3: return kResultPrlTooLong;
        case 1:
            switch (Le16(&reply[1])) {
                case 0: return -1;
                case 1: return kResultPrlNvError;
                case 2: return kResultPrlUnknownCommand;
                case 3: return kResultNvFull;
                case 4: return kResultNvFailed;
                case 5: return kResultNvEmpty;
                case 6: return kResultPrlParameter;
                case 7: return kResultNvReadOnly;
                default: return kResultPrlNvError;
            }
        default: return -1;
    }
}

}  // namespace

bool MainControl::QueryTerminalGeneration(int* result) {
    auto payload = ProbePayload();
    if (!SendCommand(PacketHeader::Command(kNvRead), payload.data(), kNvPayloadSize)) {
        SetResult(result, kResultSendFailed);
        return false;
    }
    uint8_t reply[kNvPayloadSize] = {};
    int length = 0;
    if (!WaitCommandResponse(PacketHeader::Command(kNvRead), reply, kNvPayloadSize, length, 5000)) {
        SetResult(result, kResultNoReply);
        return false;
    }
    SetResult(result, CarriesSignature(reply) ? kResultCurrentTerminal : kResultLegacyTerminal);
    return true;
}

bool MainControl::QueryCommandHeader(int id, PacketHeader& header, int* result) {
    auto payload = ProbePayload();
    PutLe16(&payload[6], static_cast<uint16_t>(id & 0xFFFF));
    if (!SendCommand(PacketHeader::Command(kNvRead), payload.data(), kNvPayloadSize)) {
        SetResult(result, kResultSendFailed);
        return false;
    }
    uint8_t reply[kNvPayloadSize] = {};
    int length = 0;
    if (!WaitCommandResponse(PacketHeader::Command(kNvRead), reply, kNvPayloadSize, length, 4000)) {
        SetResult(result, kResultNoReply);
        return false;
    }
    // Reply data starts at offset 2; data byte k is reply[2 + k].
    if (CarriesSignature(reply) && reply[8] == 1) {
        header = PacketHeader::Subsystem(reply[9], reply[10], Le16(&reply[11]));
        return true;
    }
    SetResult(result, CarriesSignature(reply) && reply[8] == 0 ? kResultNotSupported
                                                                : kResultLegacyTerminal);
    return false;
}

bool MainControl::ResolveCommand(int id, PacketHeader& header, int* result) {
    int query = kResultLegacyTerminal;
    if (QueryCommandHeader(id, header, &query)) {
        SetResult(result, kResultCurrentTerminal);
        return true;
    }
    if (query == kResultSendFailed || query == kResultNoReply) {
        SetResult(result, query);
        return false;
    }
    const bool current = query == kResultNotSupported;
    auto row = LookupCommand(current ? TerminalGeneration::kCurrent : TerminalGeneration::kLegacy, id);
    if (!row) {
        SetResult(result, current ? kResultNotInCurrentTable : kResultNotInLegacyTable);
        return false;
    }
    header = *row;
    SetResult(result, current ? kResultCurrentTerminal : kResultLegacyTerminal);
    return true;
}

bool MainControl::NvAccessAttempt(int index, bool write, uint8_t* data, int& result,
                                  SecretRanges secrets) {
    if (index < 0 || index >= kNvItemTableSize) return false;
    int generation = 0;
    if (!QueryTerminalGeneration(&generation)) {
        result = generation;
        return false;
    }
    auto item = NvItemTable(generation == kResultCurrentTerminal ? TerminalGeneration::kCurrent
                                                                  : TerminalGeneration::kLegacy,
                            index);
    if (!item) {
        result = kResultNvInvalid;
        return false;
    }
    PacketHeader header;
    if (!ResolveCommand(write ? kCmdNvWrite : kCmdNvRead, header, &result)) return false;

    uint8_t payload[kNvPayloadSize] = {};
    PutLe16(payload, *item);
    std::memcpy(payload + 2, data, kNvItemDataSize);
    std::vector<SecretRange> shifted;
    for (const auto& s : secrets) shifted.push_back({s.offset + 2, s.length});
    if (!SendCommand(header, payload, kNvPayloadSize, shifted)) {
        result = kResultSendFailed;
        return false;
    }
    uint8_t reply[kNvPayloadSize] = {};
    int length = 0;
    if (!WaitCommandResponse(header, reply, kNvPayloadSize, length, 4000)) {
        result = kResultNoReply;
        return false;
    }
    const int mapped = NvStatusResult(Le16(&reply[130]));
    if (mapped >= 0) {
        result = mapped;
        return false;
    }
    // Only a read fills the caller's data: a write sends the caller's value on every attempt.
    if (!write) std::memcpy(data, reply + 2, kNvItemDataSize);
    return true;
}

bool MainControl::NV_AccessByIndex(int index, bool write, uint8_t* data, int& result,
                                   SecretRanges secrets) {
    for (int attempt = 1;; ++attempt) {
        if (NvAccessAttempt(index, write, data, result, secrets)) return true;
        if (result == kResultNvReadOnly || result == kResultNvEmpty || result == kResultNvInvalid)
            return false;
        if (attempt >= kNvAttempts) return false;
        SleepMs(m_timing.nvRetryMs);
    }
}

void MainControl::NV_Transfer(const NvTransferItem& item, bool read) {
    const uint8_t command = read ? kNvRead : kNvWrite;
    uint8_t request[kNvRequestSize] = {};
    request[0] = command;
    PutLe16(&request[1], item.item);
    const size_t prefixLength = std::min<size_t>(item.prefixLength, kNvItemDataSize);
    const size_t valueLength = std::min<size_t>(item.valueLength, kNvItemDataSize - prefixLength);
    if (prefixLength && item.prefix) std::memcpy(&request[3], item.prefix, prefixLength);
    if (!read && valueLength && item.value)
        std::memcpy(&request[3 + prefixLength], item.value, valueLength);
    const SecretRange secret[] = {{3 + prefixLength, valueLength}};
    const SecretRanges secrets = (!read && IsSecretNvItem(item.item)) ? SecretRanges(secret) : SecretRanges();

    // Holds the last reply received.
    uint8_t reply[kNvRequestSize] = {};
    bool foreignHeld = false;
    bool replied = false;
    int sends = 0;
    bool needSend = true;
    for (;;) {
        if (needSend) {
            ++sends;
            if (!m_link.Send(0, request, sizeof request, secrets)) Raise(m_link.GetLastError());
            needSend = false;
        }
        int length = 0;
        if (!m_link.Receive(reply, sizeof reply, length, MakeMatchKey(command), 5000)) {
            const int error = m_link.GetLastError();
            if (error != kLinkTimeout) Raise(error);
            // A time-out after a reply for another item would repeat forever: give up.
            if (foreignHeld) Raise(kLinkTimeout);
            // No reply at all: the request or its answer was lost, and nothing says the item
            // was written or what it holds. Ask again, and fail when no send was answered.
            if (!replied) {
                if (sends < kNvTransferSends) {
                    needSend = true;
                    continue;
                }
                Raise(kLinkTimeout);
            }
        } else {
            replied = true;
        }
        const uint16_t status = Le16(&reply[131]);
        if (status != 0 && status != 2 && status != 5) {
            if (sends < kNvTransferSends) {
                needSend = true;
                continue;
            }
            Raise(status <= 10 ? kErrorNvStatusBase + status : kErrorNvStatusUnknown);
        }
        if (Le16(&reply[1]) != item.item) {
            foreignHeld = true;
            continue;
        }
        break;
    }
    if (read && valueLength && item.value) std::memcpy(item.value, &reply[3 + prefixLength], valueLength);
}

bool MainControl::DIAG_QueryStatus(uint8_t* status) {
    const uint8_t request[] = {kStatusCommand};
    SendFixed(request);
    if (!DLD_Wait(kStatusCommand)) return false;
    if (m_responseLength != static_cast<int>(kStatusReplySize)) {
        m_lastError = kErrorNotOffline;
        return false;
    }
    std::memcpy(status, m_responseBuffer, kStatusReplySize);
    return true;
}

int MainControl::DIAG_ModeChange(uint16_t mode) {
    uint8_t request[3] = {kModeChange};
    PutLe16(&request[1], mode);
    SendFixed(request);
    DLD_Wait(kModeChange);
    SleepMs(m_timing.modeChangeFirstMs);
    SendFixed(request);
    DLD_Wait(kModeChange);
    SleepMs(m_timing.modeChangeSecondMs);
    return 1;
}

int MainControl::DIAG_OffLine() {
    uint8_t status[kStatusReplySize] = {};
    if (DIAG_QueryStatus(status) && Le16(&status[kStatusOfflineOffset]) == kStatusOffline) return 1;
    uint8_t request[3] = {kModeChange};
    PutLe16(&request[1], kModeOffline);
    for (int round = 0; round < kOfflineRounds; ++round) {
        if (!SendFixed(request) || !DLD_Wait(kModeChange)) continue;
        SleepMs(m_timing.offlineRoundMs);
        if (!DIAG_QueryStatus(status)) continue;
        if (Le16(&status[kStatusOfflineOffset]) == kStatusOffline) return 1;
    }
    Raise(kErrorNotOffline);
}

bool MainControl::DIAG_UnlockSPC(const std::string& spc, int* result) {
    if (spc.size() != kSpcLength) {
        SetResult(result, kResultSpcLength);
        return false;
    }
    PacketHeader header;
    if (!ResolveCommand(kCmdSpcUnlock, header, result)) return false;
    const SecretRange secret[] = {{0, kSpcLength}};
    if (!SendCommand(header, reinterpret_cast<const uint8_t*>(spc.data()), kSpcLength, secret)) {
        SetResult(result, kResultSendFailed);
        return false;
    }
    uint8_t reply[1] = {};
    int length = 0;
    if (!WaitCommandResponse(header, reply, 1, length, 5000)) {
        SetResult(result, kResultNoReply);
        return false;
    }
    if (reply[0] == 1) return true;
    SetResult(result, kResultWrongSpc);
    return false;
}

bool MainControl::DIAG_QueryVersion(std::string& software, std::string& hardware, int* result) {
    PacketHeader header;
    if (!ResolveCommand(kCmdVersionQuery, header, result)) return false;
    if (!SendCommand(header, nullptr, 0)) {
        SetResult(result, kResultSendFailed);
        return false;
    }
    uint8_t reply[kVersionReplySize] = {};
    int length = 0;
    if (!WaitCommandResponse(header, reply, kVersionReplySize, length, 4000)) {
        SetResult(result, kResultNoReply);
        return false;
    }
    auto field = [&](size_t offset) {
        const char* text = reinterpret_cast<const char*>(reply + offset);
        return std::string(text, strnlen(text, kVersionFieldSize));
    };
    software = field(0);
    hardware = field(kVersionFieldSize);
    return true;
}

bool MainControl::NV_ReadESN(uint32_t& esn, int* result) {
    uint8_t data[kNvItemDataSize] = {};
    int r = 0;
    if (!NV_AccessByIndex(kNvIndexEsn, false, data, r)) {
        SetResult(result, r);
        return false;
    }
    esn = Le32(data);
    return true;
}

bool MainControl::NV_WriteAKey(uint64_t akey, int* result) {
    uint8_t data[kNvItemDataSize] = {};
    for (int i = 0; i < 8; ++i) data[1 + i] = static_cast<uint8_t>(akey >> (8 * i));
    const SecretRange secret[] = {{1, 8}};
    int r = 0;
    bool ok = NV_AccessByIndex(kNvIndexAKey, true, data, r, secret);
    std::memset(data, 0, sizeof data);
    ok = ok && NV_AccessByIndex(kNvIndexAKeyClear1, true, data, r);
    std::memset(data, 0, sizeof data);
    ok = ok && NV_AccessByIndex(kNvIndexAKeyClear2, true, data, r);
    if (!ok) SetResult(result, r);
    return ok;
}

bool MainControl::NV_ClearMRU(int* result) {
    uint8_t data[kNvItemDataSize] = {};
    int r = 0;
    if (NV_AccessByIndex(kNvIndexMru, true, data, r)) return true;
    SetResult(result, r);
    return false;
}

bool MainControl::PRL_WriteFragment(const uint8_t* fragment, int* result) {
    PacketHeader header;
    if (!ResolveCommand(kCmdPrlWrite, header, result)) return false;
    if (!SendCommand(header, fragment, kPrlWriteFragmentSize)) {
        SetResult(result, kResultSendFailed);
        return false;
    }
    uint8_t reply[3] = {};
    int length = 0;
    if (!WaitCommandResponse(header, reply, sizeof reply, length, 5000)) {
        SetResult(result, kResultNoReply);
        return false;
    }
    const int mapped = PrlWriteResult(reply);
    if (mapped < 0) return true;
    SetResult(result, mapped);
    return false;
}

bool MainControl::PRL_Write(std::span<const uint8_t> data, uint32_t bitCount, int* result) {
    for (uint32_t i = 0;; ++i) {
        const uint64_t firstBit = uint64_t(i) * kPrlFragmentBits;
        const uint32_t bits = firstBit >= bitCount
                                  ? 0
                                  : static_cast<uint32_t>(std::min<uint64_t>(kPrlFragmentBits, bitCount - firstBit));
        uint8_t fragment[kPrlWriteFragmentSize] = {};
        fragment[0] = static_cast<uint8_t>(i);
        fragment[1] = firstBit + bits < bitCount ? 1 : 0;
        fragment[2] = 0;
        PutLe16(&fragment[3], static_cast<uint16_t>(bits));
        const size_t from = size_t(i) * kPrlFragmentBytes;
        const size_t bytes = (bits + 7) / 8;
        if (from < data.size())
            std::memcpy(&fragment[5], data.data() + from, std::min(bytes, data.size() - from));
        if (!PRL_WriteFragment(fragment, result)) return false;
        if (fragment[1] == 0) return true;
    }
}

bool MainControl::PRL_ReadFragment(uint8_t* buffer, uint8_t sequence, uint32_t& bitCount,
                                   bool& more, int* result) {
    PacketHeader header;
    if (!ResolveCommand(kCmdPrlRead, header, result)) return false;
    const uint8_t request[2] = {sequence, 0};
    if (!SendCommand(header, request, sizeof request)) {
        SetResult(result, kResultSendFailed);
        return false;
    }
    uint8_t reply[kPrlReadReplySize] = {};
    int length = 0;
    if (!WaitCommandResponse(header, reply, sizeof reply, length, 5000)) {
        SetResult(result, kResultNoReply);
        return false;
    }
    if (reply[0] != 2) {
        SetResult(result, Le16(&reply[1]) == 5 ? kResultPrlInvalid : kResultNvFailed);
        return false;
    }
    if (reply[3] != sequence) {
        SetResult(result, kResultPrlSequence);
        return false;
    }
    // A fragment never carries more than its 120 bytes, whatever its count says.
    bitCount = std::min<uint32_t>(Le16(&reply[5]), kPrlFragmentBits);
    more = reply[4] == 1;
    std::memcpy(buffer, &reply[7], (bitCount + 7) / 8);
    return true;
}

bool MainControl::PRL_Read(uint8_t* buffer, uint32_t capacity, uint32_t& byteCount,
                           uint32_t& bitCount, int* result) {
    byteCount = 0;
    bitCount = 0;
    bool more = true;
    for (uint32_t sequence = 0; more; ++sequence) {
        if (sequence > 0xFF) {
            SetResult(result, kResultPrlSequence);
            return false;
        }
        uint8_t fragment[kPrlFragmentBytes] = {};
        uint32_t bits = 0;
        if (!PRL_ReadFragment(fragment, static_cast<uint8_t>(sequence), bits, more, result))
            return false;
        bitCount += bits;
        const uint32_t bytes = (bits + 7) / 8;
        if ((bitCount + 7) / 8 > capacity || byteCount + bytes > capacity) {
            SetResult(result, kResultPrlBufferTooSmall);
            return false;
        }
        std::memcpy(buffer + byteCount, fragment, bytes);
        byteCount += bytes;
    }
    return true;
}

}  // namespace pst
