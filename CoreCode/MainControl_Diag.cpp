// The DIAG and NV commands of the main control object.
#include <cstring>

#include "CoreCode/ByteOrder.h"
#include "CoreCode/DiagPackets.h"
#include "CoreCode/MainControl.h"
#include "CoreCode/platform/Tick.h"

namespace pst {
namespace {

using diag::kNvBodySize;
constexpr size_t kSpcLength = diag::kSpcLength;
// Counts the first try as well, so a failing access is repeated at most twice.
constexpr int kNvAttempts = 3;
// One budget for lost answers and refusals together: one time-out and two refusals use it up.
constexpr int kNvTransferSends = 3;
constexpr int kOfflineRounds = 5;

// A null pointer means the caller does not want the code, so callers below can report without
// checking.
void SetResult(int* result, int value) {
    if (result) *result = value;
}

// The NV status of a reply, as a result code.
int NvStatusResult(uint16_t status) {
    switch (status) {
        case 0:
            return -1;  // success
        case 3:
            return kResultNvFull;
        case 5:
            return kResultNvEmpty;
        case 6:
            return kResultNvInvalid;
        case 7:
            return kResultNvReadOnly;
        case 9:
            return kResultOutOfMemory;
        default:
            return kResultNvFailed;
    }
}

// The PRL write status of a fragment's answer, as a result code (-1 for success).
int PrlWriteResult(const diag::PrlWriteAnswer& answer) {
    switch (answer.status) {
        case 0:
            return -1;
        case 2:
            return kResultPrlOrder;
        case 3:
            return kResultPrlTooLong;
        // Status 1 leaves the verdict to the NV status beside it: nvStatus 3 gives kResultNvFull,
        // while nvStatus 0 still counts as success.
        case 1:
            switch (answer.nvStatus) {
                case 0:
                    return -1;
                case 1:
                    return kResultPrlNvError;
                case 2:
                    return kResultPrlUnknownCommand;
                case 3:
                    return kResultNvFull;
                case 4:
                    return kResultNvFailed;
                case 5:
                    return kResultNvEmpty;
                case 6:
                    return kResultPrlParameter;
                case 7:
                    return kResultNvReadOnly;
                default:
                    return kResultPrlNvError;
            }
        default:
            return -1;
    }
}

}  // namespace

// Sends a probe that names no command and judges the generation from the answer. The result code
// has two meanings: the generation when this returns true, the link failure when it returns false.
bool MainControl::QueryTerminalGeneration(int* result) {
    const diag::NvBody probe = diag::BuildProbe();
    const PacketHeader header = PacketHeader::Command(diag::kNvReadCode);
    if (!SendCommand(header, probe.data(), kNvBodySize)) {
        SetResult(result, kResultSendFailed);
        return false;
    }
    diag::NvBody reply{};
    int length = 0;
    if (!WaitCommandResponse(header, reply.data(), kNvBodySize, length,
                             m_timing.generationQueryMs)) {
        SetResult(result, kResultNoReply);
        return false;
    }
    SetResult(result,
              diag::ParseProbe(reply).current ? kResultCurrentTerminal : kResultLegacyTerminal);
    return true;
}

// Asks the terminal itself which header serves a command; the low 16 bits of id travel in the
// probe. On true only header is set and result is left alone. On false header is unchanged, and
// the result code tells ResolveCommand whether the link failed or which generation's table to use.
bool MainControl::QueryCommandHeader(int id, PacketHeader& header, int* result) {
    const diag::NvBody probe = diag::BuildProbe(static_cast<uint16_t>(id & 0xFFFF));
    const PacketHeader nvRead = PacketHeader::Command(diag::kNvReadCode);
    if (!SendCommand(nvRead, probe.data(), kNvBodySize)) {
        SetResult(result, kResultSendFailed);
        return false;
    }
    diag::NvBody reply{};
    int length = 0;
    if (!WaitCommandResponse(nvRead, reply.data(), kNvBodySize, length, m_timing.headerQueryMs)) {
        SetResult(result, kResultNoReply);
        return false;
    }
    const diag::ProbeAnswer answer = diag::ParseProbe(reply);
    if (answer.header) {
        header = *answer.header;
        return true;
    }
    // A current terminal that names no header for the command does not serve it.
    SetResult(result,
              answer.current && reply[8] == 0 ? kResultNotSupported : kResultLegacyTerminal);
    return false;
}

// Prefers the header the terminal names and falls back to the table of its generation. A link
// failure ends the search, because without an answer the generation is unknown. On true the result
// holds the generation, not an error.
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
    // With both link failures handled above, a failed query leaves only kResultNotSupported or
    // kResultLegacyTerminal, and the first of these comes from current terminals alone.
    const bool current = query == kResultNotSupported;
    auto row =
        LookupCommand(current ? TerminalGeneration::kCurrent : TerminalGeneration::kLegacy, id);
    if (!row) {
        SetResult(result, current ? kResultNotInCurrentTable : kResultNotInLegacyTable);
        return false;
    }
    header = *row;
    SetResult(result, current ? kResultCurrentTerminal : kResultLegacyTerminal);
    return true;
}

// One complete try: probe the generation, look up the item, resolve the header, then send the
// access and wait for its answer. A repeat goes through all of these exchanges again. The data
// pointer must cover kNvDataSize bytes even for a read, since the whole area is sent.
bool MainControl::NvAccessAttempt(int index, bool write, uint8_t* data, int& result,
                                  SecretRanges secrets) {
    if (index < 0 || index >= kNvItemTableSize) return false;
    int generation = 0;
    if (!QueryTerminalGeneration(&generation)) {
        result = generation;
        return false;
    }
    // The index is the program's own numbering; the item number it stands for is looked up by
    // generation, so the probe must come first.
    auto item = NvItemTable(generation == kResultCurrentTerminal ? TerminalGeneration::kCurrent
                                                                 : TerminalGeneration::kLegacy,
                            index);
    // An index without an item in this generation's table gets the code that NV_AccessByIndex
    // treats as final, so it is not retried.
    if (!item) {
        result = kResultNvInvalid;
        return false;
    }
    PacketHeader header;
    if (!ResolveCommand(write ? kCmdNvWrite : kCmdNvRead, header, &result)) return false;

    const diag::NvBody body = diag::BuildNvBody(*item, {data, diag::kNvDataSize});
    std::vector<SecretRange> shifted;
    // The caller counts ranges from the start of its data, but the body has two bytes ahead of
    // that: a range of {1, 8} becomes {3, 8}.
    for (const auto& s : secrets) shifted.push_back({s.offset + 2, s.length});
    if (!SendCommand(header, body.data(), kNvBodySize, shifted)) {
        result = kResultSendFailed;
        return false;
    }
    diag::NvBody replyBody{};
    int length = 0;
    if (!WaitCommandResponse(header, replyBody.data(), kNvBodySize, length, m_timing.nvAccessMs)) {
        result = kResultNoReply;
        return false;
    }
    const diag::NvReply reply = diag::ParseNvBody(replyBody);
    const int mapped = NvStatusResult(reply.status);
    if (mapped >= 0) {
        result = mapped;
        return false;
    }
    // Only a read fills the caller's data: a write sends the caller's value on every attempt.
    if (!write) std::memcpy(data, reply.data.data(), diag::kNvDataSize);
    return true;
}

// Repeats NvAccessAttempt with a pause between tries. Read-only, empty and invalid are verdicts on
// the item that another try would not change, so they end the loop at once. On failure the result
// is the one the last try left.
bool MainControl::NV_AccessByIndex(int index, bool write, uint8_t* data, int& result,
                                   SecretRanges secrets) {
    for (int attempt = 1;; ++attempt) {
        if (NvAccessAttempt(index, write, data, result, secrets)) return true;
        if (result == kResultNvReadOnly || result == kResultNvEmpty || result == kResultNvInvalid)
            return false;
        if (m_lastError == kLinkWaitStopped) return false;
        // Tested before the pause, so the last failure returns without a useless wait.
        if (attempt >= kNvAttempts) return false;
        SleepMs(m_timing.nvRetryMs);
    }
}

// Reads or writes one item by its number, without probing the generation or resolving a header.
// Failures leave through Raise; the return value is false only for a read whose item is not
// active, so a write that returns gives true.
bool MainControl::NV_Transfer(const NvTransferItem& item, bool read) {
    const uint8_t command = read ? diag::kNvReadCode : diag::kNvWriteCode;
    const size_t prefixLength = std::min<size_t>(item.prefixLength, diag::kNvDataSize);
    // The prefix is fitted first and the value gets what remains, so the two copies together
    // cannot run past the data area. A prefix that fills the area leaves a value length of 0.
    const size_t valueLength = std::min<size_t>(item.valueLength, diag::kNvDataSize - prefixLength);
    std::array<uint8_t, diag::kNvDataSize> data{};
    // The prefix goes out on reads too; the value bytes of a read request stay zero.
    if (prefixLength && item.prefix) std::memcpy(data.data(), item.prefix, prefixLength);
    if (!read && valueLength && item.value)
        std::memcpy(data.data() + prefixLength, item.value, valueLength);
    const diag::NvRequest request = diag::BuildNvRequest(command, item.item, data);
    // Three bytes precede the data in a request, so after a one-byte prefix the value starts at
    // offset 4.
    const SecretRange secret[] = {{3 + prefixLength, valueLength}};
    const SecretRanges secrets =
        (!read && IsSecretNvItem(item.item)) ? SecretRanges(secret) : SecretRanges();

    // Holds the last reply received.
    diag::NvRequest reply{};
    // Set once an acceptable reply for a different item has come in. From then on a time-out is
    // final.
    bool foreignHeld = false;
    bool replied = false;
    int sends = 0;
    // Separates sending from receiving: a round can wait for another reply without putting the
    // request on the link again.
    bool needSend = true;
    for (;;) {
        if (needSend) {
            ++sends;
            if (!m_link.Send(0, request.data(), static_cast<int>(request.size()), secrets))
                Raise(m_link.GetLastError());
            needSend = false;
        }
        int length = 0;
        // The match key is made from the command alone, so a reply for another item can get
        // through here; the item number is checked further down.
        if (!m_link.Receive(reply.data(), static_cast<int>(reply.size()), length,
                            MakeMatchKey(command), m_timing.nvTransferMs)) {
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
        // After a time-out that follows a refusal, the buffer still holds that refusal and it is
        // judged again. If send 1 is refused and send 2 gets no answer, send 3 goes out; if that
        // is silent too, the status of the first refusal is raised.
        const diag::NvReply parsed = diag::ParseNvReply(reply);
        const uint16_t status = parsed.status;
        // A read of an item that holds no value or that the terminal does not know gives what
        // it gives; a write is stored only when the terminal answers done.
        const bool taken =
            status == 0 || (read && (status == 2 || status == diag::kNvStatusNotActive));
        if (!taken) {
            if (sends < kNvTransferSends) {
                needSend = true;
                continue;
            }
            // Statuses up to 10 keep their number in the error: 7 raises kErrorNvStatusBase + 7,
            // while 11 raises the unknown code.
            Raise(status <= 10 ? kErrorNvStatusBase + status : kErrorNvStatusUnknown);
        }
        // The answer to this request may still be on its way, so the loop receives again without
        // sending.
        if (parsed.item != item.item) {
            foreignHeld = true;
            continue;
        }
        break;
    }
    const diag::NvReply parsed = diag::ParseNvReply(reply);
    // An item that holds no value reads as nothing, whatever bytes its answer carries.
    const bool active = !(read && parsed.status == diag::kNvStatusNotActive);
    // The value is taken from behind the prefix, the same place a write puts it.
    if (read && valueLength && item.value) {
        if (active)
            std::memcpy(item.value, parsed.data.data() + prefixLength, valueLength);
        else
            std::memset(item.value, 0, valueLength);
    }
    return active;
}

// Copies the answer only when its length is exactly kStatusBodySize; otherwise status is left as
// it was. The caller's buffer must have room for that many bytes.
bool MainControl::DIAG_QueryStatus(uint8_t* status) {
    SendFixed(diag::kStatusRequest);
    if (!DLD_Wait(diag::kStatusCode)) return false;
    if (m_responseLength != static_cast<int>(diag::kStatusBodySize)) {
        m_lastError = kErrorNotOffline;
        return false;
    }
    std::memcpy(status, m_responseBuffer, diag::kStatusBodySize);
    return true;
}

// Returns 0 only when both tries were refused. A time-out followed by a refusal gives 1, and so
// does a stopped wait, so 1 does not prove that the mode changed.
int MainControl::DIAG_ModeChange(uint16_t mode) {
    const diag::ModeChangeRequest request = diag::BuildModeChange(mode);
    // An answered change has taken: sent again it would reset a terminal a second time. Silence
    // is no failure (a terminal that resets may not answer) and is sent again after a pause; a
    // refusal both times is.
    int refusals = 0;
    for (const uint32_t pauseMs : {m_timing.modeChangeFirstMs, m_timing.modeChangeSecondMs}) {
        if (SendFixed(request) && DLD_Wait(diag::kModeChangeCode)) return 1;
        if (IsRefusal(m_lastError)) ++refusals;
        if (m_lastError == kLinkWaitStopped) return 1;
        SleepMs(pauseMs);
    }
    return refusals == 2 ? 0 : 1;
}

// Returns 1 once a status answer shows the terminal offline, and otherwise raises
// kErrorNotOffline. An answer to the mode change alone is not enough. The reason for the failure
// is kept in m_offlineCause.
int MainControl::DIAG_OffLine() {
    uint8_t status[diag::kStatusBodySize] = {};
    // Reads the shared status buffer by reference, so it judges the latest answer copied there.
    // Call it only after DIAG_QueryStatus has returned true.
    const auto offline = [&status] {
        const auto parsed = diag::ParseStatus(status);
        return parsed && parsed->Offline();
    };
    m_offlineCause = 0;
    // Remembered for the rounds below: only a terminal that answered its status before is asked
    // for it after a lost mode change answer.
    const bool statusAnswered = DIAG_QueryStatus(status);
    if (statusAnswered && offline()) return 1;
    const diag::ModeChangeRequest request = diag::BuildModeChange(diag::kModeOffline);
    int cause = kErrorNotOffline;
    for (int round = 0; round < kOfflineRounds; ++round) {
        if (!SendFixed(request) || !DLD_Wait(diag::kModeChangeCode)) {
            // Saved before the status query below, which can overwrite m_lastError.
            cause = m_lastError;
            if (cause == kLinkWaitStopped) break;
            // A lost answer is no lost mode change: a terminal that answers its status tells.
            if (cause == kLinkTimeout && statusAnswered && DIAG_QueryStatus(status) && offline())
                return 1;
            continue;
        }
        // An answered change mostly shows at once; a terminal slower to go offline gets a pause.
        if (DIAG_QueryStatus(status) && offline()) return 1;
        SleepMs(m_timing.offlineRoundMs);
        if (!DIAG_QueryStatus(status)) {
            cause = m_lastError;
            continue;
        }
        if (offline()) return 1;
        cause = kErrorNotOffline;
    }
    // The raised code is the same for every failure; this field tells a refusal, a time-out or a
    // stopped wait from a terminal that answered but stayed online.
    m_offlineCause = cause;
    Raise(kErrorNotOffline);
}

// The sent flag turns true only after the code went out, so the caller can tell a failure before
// that point from a wrong code or a missing answer.
bool MainControl::DIAG_UnlockSPC(const std::string& spc, int* result, bool* sent) {
    if (sent) *sent = false;
    const auto body = diag::BuildSpcBody(spc);
    if (!body) {
        SetResult(result, kResultSpcLength);
        return false;
    }
    PacketHeader header;
    if (!ResolveCommand(kCmdSpcUnlock, header, result)) return false;
    // The body is nothing but the code, so the whole of it is marked secret.
    const SecretRange secret[] = {{0, kSpcLength}};
    if (!SendCommand(header, body->data(), kSpcLength, secret)) {
        SetResult(result, kResultSendFailed);
        return false;
    }
    if (sent) *sent = true;
    uint8_t reply[1] = {};
    int length = 0;
    if (!WaitCommandResponse(header, reply, 1, length, m_timing.spcUnlockMs)) {
        SetResult(result, kResultNoReply);
        return false;
    }
    if (diag::ParseSpcAnswer(reply)) return true;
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
    std::array<uint8_t, diag::kVersionBodySize> reply{};
    int length = 0;
    if (!WaitCommandResponse(header, reply.data(), static_cast<int>(reply.size()), length,
                             m_timing.versionQueryMs)) {
        SetResult(result, kResultNoReply);
        return false;
    }
    diag::Version version = diag::ParseVersion(reply);
    software = std::move(version.software);
    hardware = std::move(version.hardware);
    return true;
}

// Takes the first four data bytes as a little-endian number: 78 56 34 12 gives 0x12345678. On
// failure esn keeps its old value.
bool MainControl::NV_ReadESN(uint32_t& esn, int* result) {
    uint8_t data[diag::kNvDataSize] = {};
    int r = 0;
    if (!NV_AccessByIndex(kNvIndexEsn, false, data, r)) {
        SetResult(result, r);
        return false;
    }
    esn = GetLe32(data, 0);
    return true;
}

// Uses a fixed request, so no header is resolved and no generation probed. Failures are reported
// through m_lastError, and info changes only after the whole answer has parsed.
bool MainControl::DIAG_QueryVersionInfo(diag::VersionInfo& info) {
    if (!SendFixed(diag::kVersionInfoRequest) || !DLD_Wait(diag::kVersionInfoCode)) return false;
    auto parsed = diag::ParseVersionInfo(Response());
    if (!parsed) {
        m_lastError = kErrorNotOffline;
        return false;
    }
    info = std::move(*parsed);
    return true;
}

bool MainControl::DIAG_QueryESN(uint32_t& esn) {
    if (!SendFixed(diag::kEsnRequest) || !DLD_Wait(diag::kEsnCode)) return false;
    const auto parsed = diag::ParseEsn(Response());
    if (!parsed) {
        m_lastError = kErrorNotOffline;
        return false;
    }
    esn = *parsed;
    return true;
}

// Writes the key item and then the two clear items, stopping at the first failure. Nothing is
// rolled back: takenItems lists what the terminal has already stored, and refusedItem names the
// one that failed.
bool MainControl::NV_WriteAKey(uint64_t akey, int* result, uint16_t* refusedItem,
                               std::vector<uint16_t>* takenItems) {
    constexpr int kItems[] = {kNvIndexAKey, kNvIndexAKeyClear1, kNvIndexAKeyClear2};
    for (const int index : kItems) {
        // Starts from zeros on each pass, so the two clear items are written as all zeros.
        uint8_t data[diag::kNvDataSize] = {};
        const bool secret = index == kNvIndexAKey;
        // Byte 0 stays zero and the key follows with its lowest byte first: 0x0102030405060708
        // puts 08 in data[1] and 01 in data[8].
        if (secret)
            for (int i = 0; i < 8; ++i) data[1 + i] = static_cast<uint8_t>(akey >> (8 * i));
        const SecretRange secretBytes[] = {{1, 8}};
        int r = 0;
        const bool taken = NV_AccessByIndex(index, true, data, r,
                                            secret ? SecretRanges(secretBytes) : SecretRanges());
        std::memset(data, 0, sizeof data);
        // Both generations number these items alike.
        const uint16_t item = NvItemTable(TerminalGeneration::kCurrent, index).value_or(0);
        if (!taken) {
            SetResult(result, r);
            if (refusedItem) *refusedItem = item;
            return false;
        }
        if (takenItems) takenItems->push_back(item);
    }
    return true;
}

// Clears by writing an all-zero value; result is touched only on failure.
bool MainControl::NV_ClearMRU(int* result) {
    uint8_t data[diag::kNvDataSize] = {};
    int r = 0;
    if (NV_AccessByIndex(kNvIndexMru, true, data, r)) return true;
    SetResult(result, r);
    return false;
}

// Sends one prepared body of kPrlWriteBodySize bytes. The header is resolved anew for each
// fragment, which costs a probe exchange every time.
bool MainControl::PRL_WriteFragment(const uint8_t* fragment, int* result) {
    PacketHeader header;
    if (!ResolveCommand(kCmdPrlWrite, header, result)) return false;
    if (!SendCommand(header, fragment, diag::kPrlWriteBodySize)) {
        SetResult(result, kResultSendFailed);
        return false;
    }
    std::array<uint8_t, 3> reply{};
    int length = 0;
    if (!WaitCommandResponse(header, reply.data(), static_cast<int>(reply.size()), length,
                             m_timing.prlFragmentMs)) {
        SetResult(result, kResultNoReply);
        return false;
    }
    const int mapped = PrlWriteResult(diag::ParsePrlWriteAnswer(reply));
    if (mapped < 0) return true;
    SetResult(result, mapped);
    return false;
}

// Cuts the list into numbered fragments and sends them in order, giving up at the first failure. A
// bit count of two and a half fragments makes three sends, the third half full and marked last;
// exactly two fragments make two sends.
bool MainControl::PRL_Write(std::span<const uint8_t> data, uint32_t bitCount, int* result) {
    for (uint32_t i = 0;; ++i) {
        const uint64_t firstBit = uint64_t(i) * diag::kPrlFragmentBits;
        // The first case arises only for a bit count of 0, which still sends one empty fragment
        // marked last. It also keeps the subtraction from wrapping.
        const uint32_t bits = firstBit >= bitCount
                                  ? 0
                                  : static_cast<uint32_t>(std::min<uint64_t>(diag::kPrlFragmentBits,
                                                                             bitCount - firstBit));
        const bool last = firstBit + bits >= bitCount;
        // Clamped because subspan needs an offset within the data, which may be shorter than the
        // bit count implies.
        const size_t from = std::min(size_t(i) * diag::kPrlFragmentBytes, data.size());
        const diag::PrlWriteBody fragment = diag::BuildPrlWrite(
            static_cast<uint8_t>(i), last, static_cast<uint16_t>(bits), data.subspan(from));
        if (!PRL_WriteFragment(fragment.data(), result)) return false;
        if (last) return true;
    }
}

// Sets bitCount, more and buffer only after the answer passed both checks. The buffer must hold a
// full fragment, whatever the bit count says.
bool MainControl::PRL_ReadFragment(uint8_t* buffer, uint8_t sequence, uint32_t& bitCount,
                                   bool& more, int* result) {
    PacketHeader header;
    if (!ResolveCommand(kCmdPrlRead, header, result)) return false;
    const auto request = diag::BuildPrlRead(sequence);
    if (!SendCommand(header, request.data(), static_cast<int>(request.size()))) {
        SetResult(result, kResultSendFailed);
        return false;
    }
    std::array<uint8_t, diag::kPrlReadAnswerSize> reply{};
    int length = 0;
    if (!WaitCommandResponse(header, reply.data(), static_cast<int>(reply.size()), length,
                             m_timing.prlFragmentMs)) {
        SetResult(result, kResultNoReply);
        return false;
    }
    const diag::PrlReadAnswer answer = diag::ParsePrlRead(reply);
    if (!answer.ok) {
        SetResult(result, answer.nvStatus == 5 ? kResultPrlInvalid : kResultNvFailed);
        return false;
    }
    // An answer numbered differently would put its bytes in the wrong place in the list, so it is
    // rejected.
    if (answer.sequence != sequence) {
        SetResult(result, kResultPrlSequence);
        return false;
    }
    bitCount = answer.bits;
    more = answer.more;
    std::memcpy(buffer, answer.data.data(), answer.data.size());
    return true;
}

// Collects fragments from sequence 0 until one says no more follow. After a failure the counts and
// the buffer may hold a partial list, so use them only when this returns true.
bool MainControl::PRL_Read(uint8_t* buffer, uint32_t capacity, uint32_t& byteCount,
                           uint32_t& bitCount, int* result) {
    byteCount = 0;
    bitCount = 0;
    bool more = true;
    for (uint32_t sequence = 0; more; ++sequence) {
        // The sequence travels as one byte, so 256 fragments (0 to 255) are the limit; the wider
        // counter lets the loop notice this instead of wrapping to 0.
        if (sequence > 0xFF) {
            SetResult(result, kResultPrlSequence);
            return false;
        }
        uint8_t fragment[diag::kPrlFragmentBytes] = {};
        uint32_t bits = 0;
        if (!PRL_ReadFragment(fragment, static_cast<uint8_t>(sequence), bits, more, result))
            return false;
        bitCount += bits;
        const uint32_t bytes = (bits + 7) / 8;
        // Each fragment starts on a whole byte, so the two sums can differ: two fragments of 12
        // bits make 24 bits, or 3 bytes, yet take up 4 in the buffer.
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
