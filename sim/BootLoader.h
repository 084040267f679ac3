#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/Sha256.h"
#include "sim/TerminalState.h"

namespace pst::sim {

inline constexpr uint8_t kImageBegin = 0x41;
inline constexpr uint8_t kImageData = 0x42;
inline constexpr uint8_t kImageEnd = 0x43;
inline constexpr uint8_t kBootReset = 0x0A;
inline constexpr uint8_t kBootAck = 0x02;
inline constexpr uint8_t kBootNak = 0x03;

// Why the boot loader refuses a packet (the reason of its Nak).
enum NakReason : uint16_t {
    kNakUnknownPacket = 1,  // not a packet the boot loader knows
    kNakBadLength = 2,      // the length does not fit the packet
    kNakNoImage = 3,        // data or end without a begin
    kNakBadSequence = 4,    // data packet not the next in sequence
    kNakOverflow = 5,       // more data than the begin announced
    kNakSizeMismatch = 6,   // the end's length differs from the begin's or from the data
    kNakBadFlags = 7,       // the type-8 flag disagrees with the image type
};

std::vector<uint8_t> BootAck();
std::vector<uint8_t> BootNak(uint16_t reason);
bool IsBootPacket(uint8_t first);

// Takes images in begin, data and end packets. A resent data packet (the sequence just
// acknowledged) and a resent end of the image just completed are acknowledged again and
// change nothing, so a lost acknowledgement costs the host only a retry.
class BootLoader {
public:
    struct Outcome {
        std::vector<uint8_t> answer;
        std::optional<ReceivedImage> completed;
        bool reset = false;
    };

    Outcome Handle(std::span<const uint8_t> packet);
    // Forgets an image that was under way.
    void Restart();

private:
    struct OpenImage {
        uint16_t type = 0;
        uint32_t length = 0;
        uint32_t received = 0;
        uint32_t nextSequence = 1;
        Sha256 hash;
    };

    Outcome Begin(std::span<const uint8_t> packet);
    Outcome Data(std::span<const uint8_t> packet);
    Outcome End(std::span<const uint8_t> packet);

    std::optional<OpenImage> m_image;
    std::optional<ReceivedImage> m_lastCompleted;
};

}  // namespace pst::sim
