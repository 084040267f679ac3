/*
 * Renders two kinds of terminal trace frame as text, with the format string and its arguments both
 * taken from the frame. The length is checked before other bytes are read, and a frame that does
 * not fit gives an empty string.
 */
#include "CoreCode/PrintMessage.h"

#include <cstring>
#include <string_view>

#include "CoreCode/ByteOrder.h"
#include "logging/SafeFormat.h"

namespace pst {
namespace {

// A zero-padded text field, ending at its first zero byte or at the field's end.
std::string_view Field(const uint8_t* p, size_t size) {
    const char* c = reinterpret_cast<const char*>(p);
    return {c, strnlen(c, size)};
}

}  // namespace

std::string RenderDiagPrintMessage(std::span<const uint8_t> frame) {
    if (frame.size() != kDiagPrintMessageSize) return {};
    const uint16_t count = GetLe16(frame, 1);
    if (count == 0) return {};
    const unsigned level = frame[11];
    const unsigned line = GetLe16(frame, 25);
    const std::string text = SafeFormat(
        Field(&frame[27], 40), {GetLe32(frame, 67), GetLe32(frame, 71), GetLe32(frame, 75)});
    return SafeFormat("%s(%u) L%u: %s", {Field(&frame[12], 13), line, level, text});
}

std::string RenderBootPrintMessage(std::span<const uint8_t> frame) {
    if (frame.size() < 2) return {};
    const size_t n = frame[1];
    // The last argument ends at byte n + 14, so n = 20 needs at least 35 bytes; longer frames
    // pass.
    if (frame.size() < n + 15) return {};
    // Two passes: this one puts the frame's text behind the prefix, the next fills its
    // conversions.
    const std::string format = SafeFormat("Boot-DownLoad Trace Info: %s", {Field(&frame[2], n)});
    return SafeFormat(format,
                      {GetBe32(frame, n + 3), GetBe32(frame, n + 7), GetBe32(frame, n + 11)});
}

}  // namespace pst
