/*
 * Lays out the packets that carry an image to the boot loader and turns its refusals into the
 * task's error codes. SendImage gives begin and end the same type and length, with data packets
 * numbered from 1 between them.
 */
#include "download/DownloadPackets.h"

#include <algorithm>

#include "CoreCode/ByteOrder.h"

namespace pst::dload {
namespace {

uint8_t TypeFlag(uint16_t imageType) { return imageType == kFlaggedImageType ? 1 : 0; }

}  // namespace

ImageBeginPacket BuildImageBegin(uint16_t imageType, uint32_t dataLength) {
    // Zeroed first, so bytes 3, 4, 9 and 11, which no line below sets, go out as 0.
    ImageBeginPacket p{};
    p[0] = kImageBeginCode;
    PutBe16(p, 1, imageType);
    PutBe32(p, 5, dataLength);
    p[10] = TypeFlag(imageType);
    return p;
}

size_t BuildImageData(std::span<uint8_t> packet, uint32_t sequence, size_t dataLength) {
    // The size limit is tested first: it keeps the sum from overflowing and the length within its
    // 16-bit field.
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
    return GetBe16(nak, 1);
}

uint32_t NakErrorCode(uint16_t reason) {
    if (reason >= 1 && reason <= 5) return kFirstNakError - 1 + reason;
    // Code 1255 is taken by unknown reasons, so these start one later: reason 7 gives 1255 + 7 - 5
    // = 1257.
    if (reason >= 6 && reason <= 13) return kUnknownNakError + reason - 5;
    return kUnknownNakError;
}

}  // namespace pst::dload
