/*
 * Turns fault descriptions written as text into fault records and applies them to the requests and
 * packets a terminal gets. The Parse functions split the text, convert its numbers and throw
 * std::invalid_argument on anything malformed. FaultPlan keeps the records together with one hit
 * counter per fault, a count of boot-loader packets and a seeded generator, so its answers depend
 * on the calls made before. Intercept supplies substitute answers, and for a boot-loader packet it
 * also sets the fate that TakeFate then hands over.
 */
#include "sim/FaultPlan.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "sim/BootLoader.h"
#include "sim/ByteFields.h"
#include "sim/VirtualTerminal.h"

namespace pst::sim {
namespace {

// Converts the whole text or throws: trailing characters, a sign, or a value too large for T are
// all refused, so 100 in base 16 fails for a uint8_t. std::from_chars does not accept a 0x prefix,
// so it is cut off first; a bare 0x is then empty and refused.
template <typename T>
T Number(std::string_view text, int base, const std::string& what) {
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) text.remove_prefix(2);
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument(what + ": '" + std::string(text) + "' is not a number");
    return value;
}

// Keeps empty parts and returns at least one part even for an empty text, so callers may read the
// first without a check; "5::2" gives "5", "" and "2". The parts are views into the text, which
// must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

bool IsErrorCode(uint8_t code) {
    return code == kErrBadCommand || code == kErrBadParameter || code == kErrBadLength ||
           code == kErrNotAccepted || code == kErrBadMode || code == kErrSpcLocked ||
           code == kErrBadSecurityMode;
}

// The first of `faults` that matches the request and has hits left, counted in `hits`.
template <typename Fault>
bool Hit(const std::vector<Fault>& faults, std::vector<uint32_t>& hits,
         std::span<const uint8_t> request) {
    for (size_t i = 0; i < faults.size(); ++i) {
        const auto& f = faults[i];
        // A fault whose hits are used up is passed over, so a later one that matches the same
        // request can still take it. Only the fault that hits is counted.
        if (!f.Matches(request) || (f.times != 0 && hits[i] >= f.times)) continue;
        ++hits[i];
        return true;
    }
    return false;
}

}  // namespace

ErrorFault ErrorFault::Parse(const std::string& text) {
    const std::string what = "error fault '" + text + "'";
    const auto parts = Split(text, ':');
    if (parts.size() < 2 || parts.size() > 3)
        throw std::invalid_argument(what + ": expected CMD:CODE[:TIMES]");
    ErrorFault f;
    // "4B/FF26:15:2" gives command 0x4B, subsystem command 0xFF26, code 0x15 and two hits. Without
    // the slash subsystemCommand stays empty and does not narrow the match.
    const auto command = Split(parts[0], '/');
    if (command.size() > 2) throw std::invalid_argument(what + ": expected CMD or 4B/SUBCMD");
    f.command = Number<uint8_t>(command[0], 16, what);
    if (command.size() == 2) {
        if (f.command != kDiagSubsystem)
            throw std::invalid_argument(what + ": only 4B takes a subsystem command");
        f.subsystemCommand = Number<uint16_t>(command[1], 16, what);
    }
    f.code = Number<uint8_t>(parts[1], 16, what);
    if (!IsErrorCode(f.code))
        throw std::invalid_argument(what + ": the code must be 13, 14, 15, 16, 18, 42 or 47");
    if (parts.size() == 3) f.times = Number<uint32_t>(parts[2], 10, what);
    return f;
}

NvStatusFault NvStatusFault::Parse(const std::string& text) {
    const std::string what = "NV status fault '" + text + "'";
    const auto parts = Split(text, ':');
    if (parts.size() < 2 || parts.size() > 3)
        throw std::invalid_argument(what + ": expected ITEM:STATUS[:TIMES]");
    NvStatusFault f;
    f.item = Number<uint16_t>(parts[0], 10, what);
    f.status = Number<uint16_t>(parts[1], 10, what);
    if (f.status == 0) throw std::invalid_argument(what + ": status 0 is success, not a fault");
    if (parts.size() == 3) f.times = Number<uint32_t>(parts[2], 10, what);
    return f;
}

LostAnswerFault LostAnswerFault::Parse(const std::string& text) {
    const std::string what = "request fault '" + text + "'";
    const auto parts = Split(text, ':');
    if (parts.size() > 2) throw std::invalid_argument(what + ": expected CMD[/BYTES][:TIMES]");
    const auto request = Split(parts[0], '/');
    if (request.size() > 2) throw std::invalid_argument(what + ": expected CMD[/BYTES]");
    LostAnswerFault f;
    f.command = Number<uint8_t>(request[0], 16, what);
    if (request.size() == 2) {
        const std::string_view bytes = request[1];
        if (bytes.empty() || bytes.size() % 2)
            throw std::invalid_argument(what + ": BYTES are pairs of hexadecimal digits");
        // Each pair of digits becomes one byte, so 29/0200 gives command 0x29 followed by 0x02 and
        // 0x00.
        for (size_t i = 0; i < bytes.size(); i += 2)
            f.follows.push_back(Number<uint8_t>(bytes.substr(i, 2), 16, what));
    }
    if (parts.size() == 2) f.times = Number<uint32_t>(parts[1], 10, what);
    return f;
}

// The size must exceed that of follows because the command byte comes first: two following bytes
// need a request of at least three. This check has to precede the reads. Bytes beyond the compared
// start do not matter.
bool LostAnswerFault::Matches(std::span<const uint8_t> request) const {
    return request.size() > follows.size() && request[0] == command &&
           std::equal(follows.begin(), follows.end(), request.begin() + 1);
}

// Both faults share one syntax, so the base parses it and its fields are assigned into the derived
// object. Error texts therefore say "request fault" for either kind.
DroppedRequestFault DroppedRequestFault::Parse(const std::string& text) {
    DroppedRequestFault f;
    static_cast<LostAnswerFault&>(f) = LostAnswerFault::Parse(text);
    return f;
}

NakFault NakFault::Parse(const std::string& text) {
    const std::string what = "Nak fault '" + text + "'";
    const auto parts = Split(text, ':');
    if (parts.size() != 2) throw std::invalid_argument(what + ": expected REASON:PACKETS");
    NakFault f;
    f.reason = Number<uint16_t>(parts[0], 10, what);
    if (parts[1] == "*") {
        f.everyPacket = true;
        return f;
    }
    // A single ordinal is a range of one, so "2,5-7" gives 2, 5, 6 and 7; overlapping ranges merge
    // in the set.
    for (const auto item : Split(parts[1], ',')) {
        const auto range = Split(item, '-');
        if (range.size() > 2) throw std::invalid_argument(what + ": bad range");
        const auto first = Number<uint32_t>(range[0], 10, what);
        const auto last = range.size() == 2 ? Number<uint32_t>(range[1], 10, what) : first;
        // The order is tested before the subtraction, since an unsigned difference would wrap for
        // a range that goes downwards.
        if (first == 0 || last < first || last - first > 1'000'000)
            throw std::invalid_argument(what + ": packets count from 1, ranges go upwards");
        for (uint32_t n = first; n <= last; ++n) f.packets.insert(n);
    }
    return f;
}

// The seed and the sizes are read from m_options, as the parameter has been moved from by then;
// this relies on m_options being declared first. Each counter vector runs parallel to its fault
// list, entry i counting the hits of fault i.
FaultPlan::FaultPlan(FaultOptions options)
    : m_options(std::move(options)),
      m_random(m_options.seed),
      m_errorHits(m_options.errors.size(), 0),
      m_nvStatusHits(m_options.nvStatus.size(), 0),
      m_lostAnswerHits(m_options.lostAnswers.size(), 0),
      m_droppedHits(m_options.droppedRequests.size(), 0) {}

bool FaultPlan::Chance(double rate) {
    // A rate that is off draws no number, so it does not shift the sequence the other rate sees.
    if (rate <= 0) return false;
    // 53 random bits as a fraction in [0, 1): the same on every platform for one seed.
    const double draw = static_cast<double>(m_random() >> 11) * 0x1.0p-53;
    // The draw stays below 1, so a rate of 1 hits every time.
    return draw < rate;
}

std::optional<std::vector<uint8_t>> FaultPlan::NvStatusAnswer(std::span<const uint8_t> request) {
    // A plain NV request, or one under the header a current terminal names for it.
    size_t header = 0;
    // The request must not be empty, which Intercept ensures. The header is 1 byte for a plain
    // request and 4 for one under the subsystem header; 0 stands for no NV request.
    if (request[0] == kDiagNvRead || request[0] == kDiagNvWrite)
        header = 1;
    else if (request.size() >= 4 && request[0] == kDiagSubsystem && request[1] == kMakerSubsystem &&
             (GetLe16(request, 2) == 0xFF26 || GetLe16(request, 2) == 0xFF27))
        header = 4;
    // The exact size keeps the reads of the item and the write of the status below within bounds.
    if (header == 0 || request.size() != header + kNvBodySize) return std::nullopt;
    const uint16_t item = GetLe16(request, header);
    for (size_t i = 0; i < m_options.nvStatus.size(); ++i) {
        const auto& f = m_options.nvStatus[i];
        if (f.item != item || (f.times != 0 && m_nvStatusHits[i] >= f.times)) continue;
        ++m_nvStatusHits[i];
        // A refused request is not carried out: its answer holds the item and no value.
        std::vector<uint8_t> answer(request.begin(), request.begin() + header + 2);
        answer.resize(request.size(), 0);
        // The status fills the last two bytes of the body, which are also the last two of the
        // answer.
        PutLe16(answer, header + kNvBodySize - 2, f.status);
        return answer;
    }
    return std::nullopt;
}

bool FaultPlan::DropRequest(std::span<const uint8_t> request) {
    // The listed faults come first, and a hit on one draws no random number.
    return Hit(m_options.droppedRequests, m_droppedHits, request) || Chance(m_options.dropRate);
}

bool FaultPlan::CorruptFrame() { return Chance(m_options.badFcsRate); }

// A backup or restore request answered with byte 0 = 1: not done.
std::optional<std::vector<uint8_t>> FaultPlan::RefusedBackupAnswer(std::span<const uint8_t> request,
                                                                   bool bootLoader) const {
    // The size is checked before any byte is read, so short requests are turned away here.
    if (bootLoader || request.size() != 4 + kBackupSize || request[0] != kDiagSubsystem ||
        request[1] != kMakerSubsystem)
        return std::nullopt;
    const uint16_t command = GetLe16(request, 2);
    // Each option refuses its own command only; a refused backup leaves restores alone.
    if (!(command == kSubBackupNv && m_options.refuseBackup) &&
        !(command == kSubRestoreNv && m_options.refuseRestore))
        return std::nullopt;
    std::vector<uint8_t> answer(request.begin(), request.begin() + 4);
    answer.resize(4 + kBackupSize, 0);
    answer[4] = 1;
    // The request's first body byte moves up one place behind the result byte; the rest of the
    // body stays zero.
    answer[5] = request[4];
    return answer;
}

// Reading the fate sets it back to kTaken, so a power failure or a hold is not reported again for
// a later packet.
FaultPlan::PacketFate FaultPlan::TakeFate() { return std::exchange(m_fate, PacketFate::kTaken); }

bool FaultPlan::LoseAnswer(std::span<const uint8_t> request) {
    return Hit(m_options.lostAnswers, m_lostAnswerHits, request);
}

std::optional<std::vector<uint8_t>> FaultPlan::Intercept(std::span<const uint8_t> request,
                                                         bool bootLoader) {
    if (request.empty()) return std::nullopt;
    if (bootLoader && IsBootPacket(request[0])) {
        // Counts each boot-loader packet, resent ones included, and is never set back, so ordinals
        // run on across images and restarts.
        ++m_bootPackets;
        // The count is at least 1 here, so an ordinal of 0 does not match. Equality makes the
        // power fail at that one packet, while the hold below applies from its packet onwards and
        // so needs its own test for 0.
        if (m_bootPackets == m_options.powerCycleAtPacket) {
            m_fate = PacketFate::kPowerFails;
            return std::nullopt;
        }
        if (m_options.holdAtPacket && m_bootPackets >= m_options.holdAtPacket) {
            m_fate = PacketFate::kHeld;
            return std::nullopt;
        }
        const auto& nak = m_options.nak;
        if (nak && (nak->everyPacket || nak->packets.count(m_bootPackets)))
            return BootNak(nak->reason);
        return std::nullopt;
    }
    // The first substitute found wins, and faults further down are not counted for that request.
    if (auto answer = RefusedBackupAnswer(request, bootLoader)) return answer;
    if (auto answer = NvStatusAnswer(request)) return answer;
    for (size_t i = 0; i < m_options.errors.size(); ++i) {
        const auto& f = m_options.errors[i];
        if (f.command != request[0]) continue;
        if (f.subsystemCommand &&
            (request.size() < 4 || GetLe16(request, 2) != *f.subsystemCommand))
            continue;
        // With one fault for a command limited to one hit and a second without a limit, the first
        // such request gets the first code and later ones the second.
        if (f.times != 0 && m_errorHits[i] >= f.times) continue;
        ++m_errorHits[i];
        return VirtualTerminal::ErrorResponse(f.code, request);
    }
    return std::nullopt;
}

}  // namespace pst::sim
