#pragma once

// Every DIAG request the tool sends, with one builder and one parser each: pure functions over
// bytes, no port and no link, so each layout is written once and tested against literal bytes.
// A body is what follows the request's header (its command byte, or the four bytes of a
// subsystem command); the link adds and removes the headers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "CoreCode/HOST_HDLC.h"

namespace pst::diag {

// ---- command codes ----
inline constexpr uint8_t kVersionInfoCode = 0x00;
inline constexpr uint8_t kEsnCode = 0x01;
inline constexpr uint8_t kStatusCode = 0x0C;
inline constexpr uint8_t kNvReadCode = 0x26;
inline constexpr uint8_t kNvWriteCode = 0x27;
inline constexpr uint8_t kModeChangeCode = 0x29;
inline constexpr uint8_t kDownloadModeCode = 0x3A;
inline constexpr uint8_t kSubsystemCode = 0x4B;
inline constexpr uint8_t kMakerSubsystem = 0xC9;

// ---- status ----
inline constexpr std::array<uint8_t, 1> kStatusRequest = {kStatusCode};
inline constexpr size_t kStatusBodySize = 47;
inline constexpr size_t kStatusEsnOffset = 3;
inline constexpr size_t kStatusEntryReasonOffset = 31;
inline constexpr uint16_t kEntryReasonOffline = 2;
struct Status {
    uint32_t esn = 0;
    uint16_t entryReason = 0;
    bool Offline() const { return entryReason == kEntryReasonOffline; }
};
// Nothing for a body of another length.
std::optional<Status> ParseStatus(std::span<const uint8_t> body);

// ---- the identity every CDMA terminal gives, whoever made it ----
// Version information: compile and release stamps (11-byte dates "Mmm dd yyyy", 8-byte times),
// the version directory (8), then station class mark, CAI revision, mobile model, firmware
// revision (16 bits), slot cycle index and the MSM revision (major, minor).
inline constexpr std::array<uint8_t, 1> kVersionInfoRequest = {kVersionInfoCode};
inline constexpr size_t kVersionInfoBodySize = 54;
struct VersionInfo {
    std::string compileDate;
    std::string compileTime;
    std::string releaseDate;
    std::string releaseTime;
    std::string versionDirectory;
    uint8_t stationClassMark = 0;
    uint8_t caiRevision = 0;
    uint8_t mobileModel = 0;
    uint16_t firmwareRevision = 0;
    uint8_t slotCycleIndex = 0;
    uint8_t msmMajor = 0;
    uint8_t msmMinor = 0;
};
// Nothing for a body shorter than the layout; bytes beyond it are left alone.
std::optional<VersionInfo> ParseVersionInfo(std::span<const uint8_t> body);

inline constexpr std::array<uint8_t, 1> kEsnRequest = {kEsnCode};
inline constexpr size_t kEsnBodySize = 4;
// Nothing for a body of another length.
std::optional<uint32_t> ParseEsn(std::span<const uint8_t> body);

// ---- NV items: [item 16][data 128][status 16] ----
inline constexpr size_t kNvDataSize = 128;
inline constexpr size_t kNvBodySize = 132;
inline constexpr size_t kNvStatusOffset = 130;
inline constexpr uint16_t kNvStatusNotActive = 5;  // the item holds no value
using NvBody = std::array<uint8_t, kNvBodySize>;
struct NvReply {
    uint16_t item = 0;
    std::array<uint8_t, kNvDataSize> data{};
    uint16_t status = 0;
};
// Behind a resolved header. `data` longer than an item is cut to its 128 bytes.
NvBody BuildNvBody(uint16_t item, std::span<const uint8_t> data);
NvReply ParseNvBody(std::span<const uint8_t, kNvBodySize> body);
// The plain form, its command byte first.
using NvRequest = std::array<uint8_t, 1 + kNvBodySize>;
NvRequest BuildNvRequest(uint8_t code, uint16_t item, std::span<const uint8_t> data);
NvReply ParseNvReply(std::span<const uint8_t, 1 + kNvBodySize> reply);

// ---- the probe: an NV read of item 0 whose data starts with the signature ----
inline constexpr uint32_t kProbeSignature = 0x0600A725;
// With a command id, the terminal is asked which header serves that command.
NvBody BuildProbe(std::optional<uint16_t> commandId = std::nullopt);
struct ProbeAnswer {
    bool current = false;                // a current terminal: it knows the probe
    std::optional<PacketHeader> header;  // the header it names for the command asked about
};
ProbeAnswer ParseProbe(std::span<const uint8_t, kNvBodySize> body);

// ---- SPC unlock: the six digits; the answer's byte 0 is 1 when they were right ----
inline constexpr size_t kSpcLength = 6;
std::optional<std::array<uint8_t, kSpcLength>> BuildSpcBody(std::string_view spc);
bool ParseSpcAnswer(std::span<const uint8_t> body);

// ---- mode change: 0x29 and the mode, 16 bits ----
inline constexpr uint16_t kModeOffline = 1;
inline constexpr uint16_t kModeReset = 2;
inline constexpr size_t kModeChangeSize = 3;
using ModeChangeRequest = std::array<uint8_t, kModeChangeSize>;
ModeChangeRequest BuildModeChange(uint16_t mode);
// The mode a mode change answer repeats; nothing when it is too short.
std::optional<uint16_t> ParseModeChange(std::span<const uint8_t> reply);

inline constexpr std::array<uint8_t, 1> kDownloadModeRequest = {kDownloadModeCode};

// ---- version: software version and hardware identity, 31 bytes each ----
inline constexpr size_t kVersionBodySize = 62;
inline constexpr size_t kVersionFieldSize = 31;
struct Version {
    std::string software;
    std::string hardware;
};
Version ParseVersion(std::span<const uint8_t, kVersionBodySize> body);

// ---- the maker's subsystem 201 ----
inline constexpr uint16_t kAppVersionCommand = 0xFF03;
inline constexpr uint16_t kOtherVersionCommand = 0xFF22;
inline constexpr uint16_t kBackupNvCommand = 0xFF80;
inline constexpr uint16_t kRestoreNvCommand = 0xFF81;
inline constexpr uint16_t kCleanBackupCommand = 0xFF82;
inline constexpr uint16_t kRebuildEfsCommand = 0xFF83;
inline constexpr uint16_t kModeQueryCommand = 0xFF84;
PacketHeader MakerHeader(uint16_t command);

inline constexpr size_t kOtherVersionSize = 32;
std::string ParseOtherVersion(std::span<const uint8_t, kOtherVersionSize> body);

// Backup and restore share the layout: byte 0 the backup data type, the rest zero; the answer's
// byte 0 is 0 when the terminal did it.
inline constexpr size_t kNvBackupSize = 12;
using NvBackupBody = std::array<uint8_t, kNvBackupSize>;
NvBackupBody BuildNvBackupBody(uint8_t dataType);
bool ParseNvBackupAnswer(std::span<const uint8_t, kNvBackupSize> body);
inline constexpr size_t kCleanBackupSize = 4;
std::array<uint8_t, kCleanBackupSize> BuildCleanBackupBody();
inline constexpr size_t kRebuildEfsAnswerSize = 4;

// The mode query, sent whole (it reaches the application and the boot loader alike); its answer's
// byte 0 is the mode: 1 application, 2 boot loader, 3 waiting for a forced download.
inline constexpr std::array<uint8_t, 4> kModeQueryRequest = {kSubsystemCode, kMakerSubsystem, 0x84,
                                                             0xFF};
inline constexpr size_t kModeQueryAnswerSize = 10;
// 1, 2 or 3; nothing for any other answer.
std::optional<int> ParseModeQuery(std::span<const uint8_t> body);

// ---- PRL fragments ----
inline constexpr size_t kPrlFragmentBits = 960;
inline constexpr size_t kPrlFragmentBytes = 120;
inline constexpr size_t kPrlWriteBodySize = 125;
using PrlWriteBody = std::array<uint8_t, kPrlWriteBodySize>;
// Fragment `index` of the PRL (`bits` of `data` from its 120-byte slot); `last` ends the PRL.
PrlWriteBody BuildPrlWrite(uint8_t index, bool last, uint16_t bits, std::span<const uint8_t> data);
struct PrlWriteAnswer {
    uint8_t status = 0;  // 0 done, 1 NV error (nvStatus says which), 2 out of order, 3 too long
    uint16_t nvStatus = 0;
};
PrlWriteAnswer ParsePrlWriteAnswer(std::span<const uint8_t, 3> body);

std::array<uint8_t, 2> BuildPrlRead(uint8_t sequence);
inline constexpr size_t kPrlReadAnswerSize = 127;
struct PrlReadAnswer {
    bool ok = false;        // status 2: a fragment follows
    uint16_t nvStatus = 0;  // when not ok
    uint8_t sequence = 0;
    bool more = false;
    uint32_t bits = 0;              // never more than a fragment holds, whatever the count says
    std::span<const uint8_t> data;  // the fragment's bytes, within the body
};
PrlReadAnswer ParsePrlRead(std::span<const uint8_t, kPrlReadAnswerSize> body);

// A text ended by a zero byte within its field, or the whole field when it holds none.
std::string FieldText(std::span<const uint8_t> field);

}  // namespace pst::diag
