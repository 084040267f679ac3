#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "CoreCode/HOST_HDLC.h"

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
inline constexpr uint32_t kFirstNakError = 1250;
inline constexpr uint32_t kUnknownNakError = 1255;
inline constexpr uint32_t kLastNakError = 1263;
constexpr bool IsNakError(uint32_t code) { return code >= kFirstNakError && code <= kLastNakError; }

// ---- DIAG commands to the application ----

inline constexpr uint8_t kModeChangeCode = 0x29;
inline constexpr uint8_t kDownloadModeCode = 0x3A;
inline constexpr uint16_t kModeOffline = 1;
inline constexpr uint16_t kModeReset = 2;
inline constexpr size_t kModeChangeAnswerSize = 3;
inline constexpr size_t kDownloadModeAnswerSize = 20;

using ModeChangeRequest = std::array<uint8_t, 3>;
inline constexpr std::array<uint8_t, 1> kDownloadModeRequest = {kDownloadModeCode};

// 0x29 and the mode, 16 bits little-endian. Its answer and that of 0x3A are not interpreted.
ModeChangeRequest BuildModeChange(uint16_t mode);

// ---- the maker's subsystem 201 ----

inline constexpr uint8_t kSubsystemCommand = 0x4B;
inline constexpr uint8_t kMakerSubsystem = 0xC9;
inline constexpr uint16_t kAppVersionCommand = 0xFF03;
inline constexpr uint16_t kOtherVersionCommand = 0xFF22;
inline constexpr uint16_t kBackupNvCommand = 0xFF80;
inline constexpr uint16_t kRestoreNvCommand = 0xFF81;
inline constexpr uint16_t kCleanBackupCommand = 0xFF82;
inline constexpr uint16_t kRebuildEfsCommand = 0xFF83;

inline constexpr size_t kAppVersionAnswerSize = 62;
inline constexpr size_t kVersionFieldSize = 31;
inline constexpr size_t kOtherVersionAnswerSize = 32;
inline constexpr size_t kNvBackupSize = 12;  // request and answer of backup and restore
inline constexpr size_t kCleanBackupSize = 4;
inline constexpr size_t kRebuildEfsAnswerSize = 4;

PacketHeader MakerHeader(uint16_t command);

struct AppVersion {
    std::string software;
    std::string hardware;
};
// Bytes 0-30 the software version, 31-61 the hardware identity.
AppVersion ParseAppVersion(std::span<const uint8_t, kAppVersionAnswerSize> answer);
std::string ParseOtherVersion(std::span<const uint8_t, kOtherVersionAnswerSize> answer);

using NvBackupRequest = std::array<uint8_t, kNvBackupSize>;
// Backup and restore share the layout: byte 0 the backup data type, the rest zero.
NvBackupRequest BuildNvBackupRequest(uint8_t dataType);
// True when the terminal reports that it did it (byte 0 is 0).
bool ParseNvBackupAnswer(std::span<const uint8_t, kNvBackupSize> answer);
std::array<uint8_t, kCleanBackupSize> BuildCleanBackupRequest();

// A text ended by a zero byte within its field, or the whole field when it holds none.
std::string FieldText(std::span<const uint8_t> field);

}  // namespace pst::dload
