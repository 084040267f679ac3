#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace pst::sim {

// One command answered with an error response instead of its answer.
struct ErrorFault {
    uint8_t command = 0;
    std::optional<uint16_t> subsystemCommand;  // for 0x4B requests; none matches any
    uint8_t code = 0;
    uint32_t times = 0;  // how many requests it hits; 0 hits every one

    // "CMD:CODE[:TIMES]", hexadecimal CMD (or "4B/SUBCMD") and CODE; throws std::invalid_argument.
    static ErrorFault Parse(const std::string& text);
};

// NV reads and writes of one item answered with an NV status instead of being carried out.
struct NvStatusFault {
    uint16_t item = 0;
    uint16_t status = 0;
    uint32_t times = 0;  // how many requests it hits; 0 hits every one

    // "ITEM:STATUS[:TIMES]", all decimal; throws std::invalid_argument.
    static NvStatusFault Parse(const std::string& text);
};

// Requests of one command carried out by the terminal, their answers lost on the way back.
struct LostAnswerFault {
    uint8_t command = 0;
    uint32_t times = 0;            // how many requests it hits; 0 hits every one
    std::vector<uint8_t> follows;  // the bytes after the command a request must start with

    // "CMD[/BYTES][:TIMES]", hexadecimal CMD and BYTES (29/0200: the mode change to reset);
    // throws std::invalid_argument.
    static LostAnswerFault Parse(const std::string& text);
    bool Matches(std::span<const uint8_t> request) const;
};

// Requests of one command lost on the way to the terminal: never carried out, never answered.
// Written as a lost answer is.
struct DroppedRequestFault : LostAnswerFault {
    static DroppedRequestFault Parse(const std::string& text);
};

// Boot-loader packets refused with a Nak of the given reason.
struct NakFault {
    uint16_t reason = 0;
    bool everyPacket = false;
    std::set<uint32_t> packets;  // ordinals of the boot-loader packets received, from 1

    // "REASON:LIST": decimal reason; LIST is "*" or ordinals and ranges such as "2,5-7".
    static NakFault Parse(const std::string& text);
};

struct FaultOptions {
    double badFcsRate = 0;  // share of the frames sent with a wrong frame check
    double dropRate = 0;    // share of the requests lost before the terminal sees them
    std::vector<ErrorFault> errors;
    std::vector<NvStatusFault> nvStatus;
    std::vector<LostAnswerFault> lostAnswers;
    std::vector<DroppedRequestFault> droppedRequests;
    std::optional<NakFault> nak;
    uint32_t burst = 0;          // unsolicited frames before each answer
    bool refuseBackup = false;   // the NV backup is answered as not made
    bool refuseRestore = false;  // the NV restore is answered as not done
    // The terminal loses power as this boot-loader packet arrives (an ordinal as the Nak's,
    // from 1; 0 never) and starts again, the line staying up, quiet for powerCycleQuietMs.
    uint32_t powerCycleAtPacket = 0;
    uint32_t powerCycleQuietMs = 3000;
    // From this boot-loader packet on (an ordinal as the Nak's; 0 never) every boot-loader
    // packet is lost until SimServer::ReleaseHold: a test acts while a download provably waits
    // in the middle.
    uint32_t holdAtPacket = 0;
    uint64_t unplugAfter = 0;  // bytes over the line, both ways, before it is cut; 0 never
    bool replug = true;        // whether a new line appears after the cut
    uint32_t replugDelayMs = 1000;
    uint64_t seed = 1;
};

// Decides, from a seeded generator, which requests and frames a fault hits, so a run with the
// same seed and the same traffic hits the same ones.
class FaultPlan {
public:
    explicit FaultPlan(FaultOptions options);

    // Whether the request is lost before the terminal sees it: by the drop rate, or a dropped
    // request fault.
    bool DropRequest(std::span<const uint8_t> request);
    bool CorruptFrame();
    // Whether the answer to a request that the terminal carried out is lost.
    bool LoseAnswer(std::span<const uint8_t> request);
    // The answer a fault puts in place of the terminal's: an error response, a Nak, a
    // refused backup or restore, or an NV status.
    std::optional<std::vector<uint8_t>> Intercept(std::span<const uint8_t> request,
                                                  bool bootLoader);
    const FaultOptions& Options() const { return m_options; }
    // What becomes of the boot-loader packet Intercept saw last, beyond its answer; asked once.
    enum class PacketFate { kTaken, kPowerFails, kHeld };
    PacketFate TakeFate();

private:
    bool Chance(double rate);
    std::optional<std::vector<uint8_t>> NvStatusAnswer(std::span<const uint8_t> request);
    std::optional<std::vector<uint8_t>> RefusedBackupAnswer(std::span<const uint8_t> request,
                                                            bool bootLoader) const;

    FaultOptions m_options;
    std::mt19937_64 m_random;
    std::vector<uint32_t> m_errorHits;
    std::vector<uint32_t> m_nvStatusHits;
    std::vector<uint32_t> m_lostAnswerHits;
    std::vector<uint32_t> m_droppedHits;
    uint32_t m_bootPackets = 0;
    PacketFate m_fate = PacketFate::kTaken;
};

}  // namespace pst::sim
