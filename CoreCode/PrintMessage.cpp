#include "CoreCode/PrintMessage.h"

#include <cstring>
#include <string_view>

#include "logging/SafeFormat.h"

namespace pst {
namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// A zero-padded text field, ending at its first zero byte or at the field's end.
std::string_view Field(const uint8_t* p, size_t size) {
    const char* c = reinterpret_cast<const char*>(p);
    return {c, strnlen(c, size)};
}

}  // namespace

std::string RenderDiagPrintMessage(std::span<const uint8_t> frame) {
    if (frame.size() != kDiagPrintMessageSize) return {};
    const uint16_t count = static_cast<uint16_t>(frame[1] | (frame[2] << 8));
    if (count == 0) return {};
    const unsigned level = frame[11];
    const unsigned line = static_cast<uint16_t>(frame[25] | (frame[26] << 8));
    const std::string text = SafeFormat(Field(&frame[27], 40),
                                        {Le32(&frame[67]), Le32(&frame[71]), Le32(&frame[75])});
    return SafeFormat("%s(%u) L%u: %s", {Field(&frame[12], 13), line, level, text});
}

std::string RenderBootPrintMessage(std::span<const uint8_t> frame) {
    if (frame.size() < 2) return {};
    const size_t n = frame[1];
    if (frame.size() < n + 15) return {};
    const std::string format =
        SafeFormat("Boot-DownLoad Trace Info: %s", {Field(&frame[2], n)});
    return SafeFormat(format, {Be32(&frame[n + 3]), Be32(&frame[n + 7]), Be32(&frame[n + 11])});
}

}  // namespace pst
