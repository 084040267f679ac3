/*
 * Answers one packet at a time with an acknowledgement or a Nak that carries a reason. Handle
 * chooses by the first byte. Each handler checks the length before it reads a field and finishes
 * its checks before it changes anything, so a refused packet leaves the state as it was. Begin
 * opens m_image, Data adds to its byte count and hash, and End closes it and hands out type,
 * length and digest.
 */
#include "sim/BootLoader.h"

#include "sim/ByteFields.h"

namespace pst::sim {
namespace {

constexpr size_t kImageBeginSize = 12;
constexpr size_t kImageDataHeader = 7;
constexpr size_t kImageEndSize = 23;
constexpr uint16_t kFlaggedImageType = 8;

BootLoader::Outcome Nak(uint16_t reason) { return {BootNak(reason), std::nullopt, false}; }
BootLoader::Outcome Ack() { return {BootAck(), std::nullopt, false}; }

}  // namespace

std::vector<uint8_t> BootAck() { return {kBootAck}; }

std::vector<uint8_t> BootNak(uint16_t reason) {
    std::vector<uint8_t> nak{kBootNak, 0, 0};
    PutBe16(nak, 1, reason);
    return nak;
}

bool IsBootPacket(uint8_t first) {
    return first == kImageBegin || first == kImageData || first == kImageEnd || first == kBootReset;
}

void BootLoader::Restart() {
    m_image.reset();
    m_lastCompleted.reset();
}

BootLoader::Outcome BootLoader::Handle(std::span<const uint8_t> packet) {
    if (packet.empty()) return Nak(kNakUnknownPacket);
    switch (packet[0]) {
        case kImageBegin:
            return Begin(packet);
        case kImageData:
            return Data(packet);
        case kImageEnd:
            return End(packet);
        case kBootReset:
            if (packet.size() != 1) return Nak(kNakBadLength);
            Restart();
            return {BootAck(), std::nullopt, true};
        default:
            return Nak(kNakUnknownPacket);
    }
}

BootLoader::Outcome BootLoader::Begin(std::span<const uint8_t> packet) {
    if (packet.size() != kImageBeginSize) return Nak(kNakBadLength);
    const uint16_t type = GetBe16(packet, 1);
    // Byte 10 must be 1 exactly when the type is 8; a mismatch either way is refused.
    if ((packet[10] == 1) != (type == kFlaggedImageType)) return Nak(kNakBadFlags);
    // A begin while an image is open drops that image and starts again at sequence 1.
    m_image = OpenImage{};
    m_image->type = type;
    m_image->length = GetBe32(packet, 5);
    m_lastCompleted.reset();
    return Ack();
}

BootLoader::Outcome BootLoader::Data(std::span<const uint8_t> packet) {
    if (packet.size() < kImageDataHeader || packet.size() != kImageDataHeader + GetBe16(packet, 5))
        return Nak(kNakBadLength);
    if (!m_image) return Nak(kNakNoImage);
    const uint32_t sequence = GetBe32(packet, 1);
    // Tested before the order check, which would refuse a resend. The guard keeps sequence 0 from
    // passing as a resend before packet 1 has come.
    if (m_image->nextSequence > 1 && sequence == m_image->nextSequence - 1)
        return Ack();  // a resend of the last one
    if (sequence != m_image->nextSequence) return Nak(kNakBadSequence);
    const auto data = packet.subspan(kImageDataHeader);
    // received never exceeds length, so the subtraction cannot wrap: with 10 bytes announced and 8
    // in, 3 more are refused.
    if (data.size() > m_image->length - m_image->received) return Nak(kNakOverflow);
    m_image->hash.Update(data);
    m_image->received += static_cast<uint32_t>(data.size());
    ++m_image->nextSequence;
    return Ack();
}

BootLoader::Outcome BootLoader::End(std::span<const uint8_t> packet) {
    if (packet.size() != kImageEndSize) return Nak(kNakBadLength);
    const uint32_t length = GetBe32(packet, 1);
    const bool flagged = packet[6] == 1;
    if (!m_image) {
        if (m_lastCompleted && m_lastCompleted->length == length &&
            flagged == (m_lastCompleted->type == kFlaggedImageType))
            return Ack();  // a resend of the end just taken
        return Nak(kNakNoImage);
    }
    if (length != m_image->length || m_image->received != length) return Nak(kNakSizeMismatch);
    if (flagged != (m_image->type == kFlaggedImageType)) return Nak(kNakBadFlags);
    // The digest is taken before the reset destroys the hash. The copy in m_lastCompleted lets a
    // repeated end be recognised until the next begin or restart.
    ReceivedImage image{m_image->type, length, m_image->hash.HexDigest()};
    m_image.reset();
    m_lastCompleted = image;
    return {BootAck(), std::move(image), false};
}

}  // namespace pst::sim
