#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "CoreCode/DiagPackets.h"
#include "CoreCode/HOST_HDLC.h"
#include "logging/TextIds.h"

namespace pst::dload {

// ---- boot-loader packets, PC to terminal (numbers big-endian) ----

inline constexpr uint8_t kImageBeginCode = 0x41;
inline constexpr uint8_t kImageDataCode = 0x42;
inline constexpr uint8_t kImageEndCode = 0x43;
inline constexpr uint8_t kResetCode = 0x0A;
inline constexpr size_t kImageBeginSize = 12;
inline constexpr size_t kImageDataHeaderSize = 7;
inline constexpr size_t kImageEndSize = 23;
inline constexpr size_t kMaxImageDataBytes = 16 * 1024;
inline constexpr size_t kMaxImageDataPacket = kImageDataHeaderSize + kMaxImageDataBytes;
// The image type whose begin and end packets carry a flag.
inline constexpr uint16_t kFlaggedImageType = 8;

using ImageBeginPacket = std::array<uint8_t, kImageBeginSize>;
using ImageEndPacket = std::array<uint8_t, kImageEndSize>;
inline constexpr std::array<uint8_t, 1> kResetPacket = {kResetCode};

ImageBeginPacket BuildImageBegin(uint16_t imageType, uint32_t dataLength);
// Writes the header of a data packet in front of the `dataLength` bytes that already lie at
// packet[7...]; the packet's whole length, or 0 when the span cannot hold it.
size_t BuildImageData(std::span<uint8_t> packet, uint32_t sequence, size_t dataLength);
ImageEndPacket BuildImageEnd(uint32_t dataLength, uint16_t imageType);

// ---- boot-loader answers ----

inline constexpr uint8_t kAckCode = 0x02;
inline constexpr uint8_t kNakCode = 0x03;
inline constexpr size_t kAckSize = 1;
inline constexpr size_t kNakSize = 3;
inline constexpr MatchKey kAckKey = MakeMatchKey(kAckCode);
inline constexpr MatchKey kNakKey = MakeMatchKey(kNakCode);

// The reason a Nak carries in bytes 1-2; 0 when the answer is too short to hold one.
uint16_t ParseNakReason(std::span<const uint8_t> nak);
// The task's code for a Nak reason: 1250-1254 for 1-5, 1256-1263 for 6-13, and 1255 for any
// reason the boot loader does not define.
uint32_t NakErrorCode(uint16_t reason);
inline constexpr uint32_t kFirstNakError = text_id::ERR_BOOT_NAK_1;
inline constexpr uint32_t kUnknownNakError = text_id::ERR_BOOT_NAK_UNKNOWN;
inline constexpr uint32_t kLastNakError = text_id::ERR_BOOT_NAK_13;
constexpr bool IsNakError(uint32_t code) { return code >= kFirstNakError && code <= kLastNakError; }

// ---- the answer sizes of the DIAG requests the download sends (their layouts are diag's) ----

inline constexpr size_t kModeChangeAnswerSize = 3;
inline constexpr size_t kDownloadModeAnswerSize = 20;  // not interpreted

}  // namespace pst::dload
