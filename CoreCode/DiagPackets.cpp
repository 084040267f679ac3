/*
 * Turns DIAG requests into fixed-size byte arrays and answers back into structs. Builders start
 * from zeroed arrays, so bytes they do not set go out as zero. Parsers that take a span of open
 * length check it before they read, while those with a fixed-extent span leave that to the type.
 * Text fields all go through FieldText, and numbers through the little-endian helpers.
 */
#include "CoreCode/DiagPackets.h"

#include <algorithm>

#include "CoreCode/ByteOrder.h"

namespace pst::diag {

std::optional<Status> ParseStatus(std::span<const uint8_t> body) {
    if (body.size() != kStatusBodySize) return std::nullopt;
    return Status{GetLe32(body, kStatusEsnOffset), GetLe16(body, kStatusEntryReasonOffset)};
}

std::optional<VersionInfo> ParseVersionInfo(std::span<const uint8_t> body) {
    if (body.size() < kVersionInfoBodySize) return std::nullopt;
    constexpr size_t kDate = 11;
    constexpr size_t kTime = 8;
    constexpr size_t kDirectory = 8;
    // The numeric fields start at 2 * (11 + 8) + 8 = 46; the last one, at 46 + 7 = 53, ends the
    // 54-byte layout.
    constexpr size_t kClasses = 2 * (kDate + kTime) + kDirectory;
    VersionInfo info;
    info.compileDate = FieldText(body.subspan(0, kDate));
    info.compileTime = FieldText(body.subspan(kDate, kTime));
    info.releaseDate = FieldText(body.subspan(kDate + kTime, kDate));
    info.releaseTime = FieldText(body.subspan(2 * kDate + kTime, kTime));
    info.versionDirectory = FieldText(body.subspan(2 * (kDate + kTime), kDirectory));
    info.stationClassMark = body[kClasses];
    info.caiRevision = body[kClasses + 1];
    info.mobileModel = body[kClasses + 2];
    // Two bytes wide, so the next field is at + 5 rather than + 4.
    info.firmwareRevision = GetLe16(body, kClasses + 3);
    info.slotCycleIndex = body[kClasses + 5];
    info.msmMajor = body[kClasses + 6];
    info.msmMinor = body[kClasses + 7];
    return info;
}

std::optional<uint32_t> ParseEsn(std::span<const uint8_t> body) {
    if (body.size() != kEsnBodySize) return std::nullopt;
    return GetLe32(body, 0);
}

NvBody BuildNvBody(uint16_t item, std::span<const uint8_t> data) {
    NvBody body{};
    PutLe16(body, 0, item);
    // Shorter data leaves the rest of the 128 bytes zero, and the status behind them stays zero
    // too.
    std::copy_n(data.begin(), std::min(data.size(), kNvDataSize), body.begin() + 2);
    return body;
}

NvReply ParseNvBody(std::span<const uint8_t, kNvBodySize> body) {
    NvReply reply;
    reply.item = GetLe16(body, 0);
    std::copy_n(body.begin() + 2, kNvDataSize, reply.data.begin());
    reply.status = GetLe16(body, kNvStatusOffset);
    return reply;
}

NvRequest BuildNvRequest(uint8_t code, uint16_t item, std::span<const uint8_t> data) {
    NvRequest request{};
    request[0] = code;
    const NvBody body = BuildNvBody(item, data);
    std::copy(body.begin(), body.end(), request.begin() + 1);
    return request;
}

NvReply ParseNvReply(std::span<const uint8_t, 1 + kNvBodySize> reply) {
    // The templated subspan keeps the length in the type: 133 bytes less the command byte give the
    // 132 that ParseNvBody demands.
    return ParseNvBody(reply.subspan<1>());
}

NvBody BuildProbe(std::optional<uint16_t> commandId) {
    NvBody body{};
    // Offset 2 is the first data byte, behind the item number, which stays 0. The signature fills
    // data bytes 0 to 3 and the command id bytes 4 and 5.
    PutLe32(body, 2, kProbeSignature);
    if (commandId) PutLe16(body, 6, *commandId);
    return body;
}

ProbeAnswer ParseProbe(std::span<const uint8_t, kNvBodySize> body) {
    ProbeAnswer answer;
    // The header bytes are looked at only when the signature came back; otherwise `header` stays
    // empty.
    answer.current = GetLe32(body, 2) == kProbeSignature;
    // Data byte k stands at body[2 + k]: byte 6 says whether a header follows.
    if (answer.current && body[8] == 1)
        answer.header = PacketHeader::Subsystem(body[9], body[10], GetLe16(body, 11));
    return answer;
}

std::optional<std::array<uint8_t, kSpcLength>> BuildSpcBody(std::string_view spc) {
    // The exact length is required, as a shorter code would otherwise be sent padded with zero
    // bytes.
    if (spc.size() != kSpcLength) return std::nullopt;
    std::array<uint8_t, kSpcLength> body{};
    std::copy(spc.begin(), spc.end(), body.begin());
    return body;
}

bool ParseSpcAnswer(std::span<const uint8_t> body) { return !body.empty() && body[0] == 1; }

ModeChangeRequest BuildModeChange(uint16_t mode) {
    // The braces set byte 0 and zero the other two.
    ModeChangeRequest request{kModeChangeCode};
    PutLe16(request, 1, mode);
    return request;
}

std::optional<uint16_t> ParseModeChange(std::span<const uint8_t> reply) {
    if (reply.size() < kModeChangeSize || reply[0] != kModeChangeCode) return std::nullopt;
    return GetLe16(reply, 1);
}

std::string FieldText(std::span<const uint8_t> field) {
    // With no zero byte, `end` is the field's end and the whole field becomes the text.
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return std::string(field.begin(), end);
}

Version ParseVersion(std::span<const uint8_t, kVersionBodySize> body) {
    return {FieldText(body.first(kVersionFieldSize)),
            FieldText(body.subspan(kVersionFieldSize, kVersionFieldSize))};
}

PacketHeader MakerHeader(uint16_t command) {
    return PacketHeader::Subsystem(kSubsystemCode, kMakerSubsystem, command);
}

std::string ParseOtherVersion(std::span<const uint8_t, kOtherVersionSize> body) {
    return FieldText(body);
}

NvBackupBody BuildNvBackupBody(uint8_t dataType) {
    NvBackupBody body{};
    body[0] = dataType;
    return body;
}

// Zero means success here, whereas ParseSpcAnswer takes 1 for success.
bool ParseNvBackupAnswer(std::span<const uint8_t, kNvBackupSize> body) { return body[0] == 0; }

std::array<uint8_t, kCleanBackupSize> BuildCleanBackupBody() { return {}; }

std::optional<int> ParseModeQuery(std::span<const uint8_t> body) {
    if (body.empty() || body[0] < 1 || body[0] > 3) return std::nullopt;
    return body[0];
}

PrlWriteBody BuildPrlWrite(uint8_t index, bool last, uint16_t bits, std::span<const uint8_t> data) {
    PrlWriteBody body{};
    body[0] = index;
    // The flag says that more follows, so the last fragment carries 0; ParsePrlRead reads its own
    // flag in the same sense.
    body[1] = last ? 0 : 1;
    PutLe16(body, 3, bits);
    // Rounds up to whole bytes: 13 bits take (13 + 7) / 8 = 2 bytes, and 960 bits take 120.
    const size_t bytes = std::min<size_t>((bits + 7) / 8, kPrlFragmentBytes);
    // The second limit keeps the copy within `data` when it holds fewer bytes than the bit count
    // calls for.
    std::copy_n(data.begin(), std::min(bytes, data.size()), body.begin() + 5);
    return body;
}

PrlWriteAnswer ParsePrlWriteAnswer(std::span<const uint8_t, 3> body) {
    return {body[0], GetLe16(body, 1)};
}

std::array<uint8_t, 2> BuildPrlRead(uint8_t sequence) { return {sequence, 0}; }

PrlReadAnswer ParsePrlRead(std::span<const uint8_t, kPrlReadAnswerSize> body) {
    PrlReadAnswer answer;
    answer.ok = body[0] == 2;
    answer.nvStatus = GetLe16(body, 1);
    // On failure only nvStatus is filled in; the sequence, bit count and data keep their defaults.
    if (!answer.ok) return answer;
    answer.sequence = body[3];
    answer.more = body[4] == 1;
    // The cap keeps the span below inside the body: 7 + 120 bytes are exactly the 127 of an
    // answer.
    answer.bits = std::min<uint32_t>(GetLe16(body, 5), kPrlFragmentBits);
    // This is a view, not a copy, so the caller's buffer must outlive the answer.
    answer.data = std::span<const uint8_t>(body).subspan(7, (answer.bits + 7) / 8);
    return answer;
}

}  // namespace pst::diag
