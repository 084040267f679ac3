#include "download/DownloadPackets.h"

#include <algorithm>

namespace pst::dload {
namespace {

void PutBe16(std::span<uint8_t> out, size_t offset, uint16_t value) {
    out[offset] = static_cast<uint8_t>(value >> 8);
    out[offset + 1] = static_cast<uint8_t>(value);
}

void PutBe32(std::span<uint8_t> out, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint8_t TypeFlag(uint16_t imageType) { return imageType == kFlaggedImageType ? 1 : 0; }

}  // namespace

ImageBeginPacket BuildImageBegin(uint16_t imageType, uint32_t dataLength) {
    ImageBeginPacket p{};
    p[0] = kImageBeginCode;
    PutBe16(p, 1, imageType);
    PutBe32(p, 5, dataLength);
    p[10] = TypeFlag(imageType);
    return p;
}

size_t BuildImageData(std::span<uint8_t> packet, uint32_t sequence, size_t dataLength) {
    if (dataLength > kMaxImageDataBytes || packet.size() < kImageDataHeaderSize + dataLength)
        return 0;
    packet[0] = kImageDataCode;
    PutBe32(packet, 1, sequence);
    PutBe16(packet, 5, static_cast<uint16_t>(dataLength));
    return kImageDataHeaderSize + dataLength;
}

ImageEndPacket BuildImageEnd(uint32_t dataLength, uint16_t imageType) {
    ImageEndPacket p{};
    p[0] = kImageEndCode;
    PutBe32(p, 1, dataLength);
    p[6] = TypeFlag(imageType);
    return p;
}

uint16_t ParseNakReason(std::span<const uint8_t> nak) {
    if (nak.size() < kNakSize) return 0;
    return static_cast<uint16_t>(nak[1] << 8 | nak[2]);
}

uint32_t NakErrorCode(uint16_t reason) {
    if (reason >= 1 && reason <= 5) return kFirstNakError - 1 + reason;
    if (reason >= 6 && reason <= 13) return kUnknownNakError + reason - 5;
    return kUnknownNakError;
}

ModeChangeRequest BuildModeChange(uint16_t mode) {
    return {kModeChangeCode, static_cast<uint8_t>(mode), static_cast<uint8_t>(mode >> 8)};
}

PacketHeader MakerHeader(uint16_t command) {
    return PacketHeader::Subsystem(kSubsystemCommand, kMakerSubsystem, command);
}

std::string FieldText(std::span<const uint8_t> field) {
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return std::string(field.begin(), end);
}

AppVersion ParseAppVersion(std::span<const uint8_t, kAppVersionAnswerSize> answer) {
    return {FieldText(answer.first(kVersionFieldSize)),
            FieldText(answer.subspan(kVersionFieldSize, kVersionFieldSize))};
}

std::string ParseOtherVersion(std::span<const uint8_t, kOtherVersionAnswerSize> answer) {
    return FieldText(answer);
}

NvBackupRequest BuildNvBackupRequest(uint8_t dataType) {
    NvBackupRequest p{};
    p[0] = dataType;
    return p;
}

bool ParseNvBackupAnswer(std::span<const uint8_t, kNvBackupSize> answer) { return answer[0] == 0; }

std::array<uint8_t, kCleanBackupSize> BuildCleanBackupRequest() { return {}; }

}  // namespace pst::dload
