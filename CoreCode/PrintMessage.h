#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pst {

// A terminal debug message (0x1F, exactly 87 bytes, little-endian):
//   0 command, 1-2 message count (non-zero), 3-6 dropped, 7-10 total, 11 level,
//   12-24 source file, 25-26 line, 27-66 printf-style format (texts zero-padded),
//   67-78 three 32-bit arguments, 79-86 time stamp.
// Rendered as "file(line) Llevel: text"; empty when the frame is not such a message.
inline constexpr size_t kDiagPrintMessageSize = 87;
std::string RenderDiagPrintMessage(std::span<const uint8_t> frame);

// A boot-loader trace (0xFE): byte 1 is the length n of the format starting at byte 2, and
// three big-endian 32-bit arguments follow at n + 3, n + 7 and n + 11. Empty when the frame is
// too short to hold all of it.
std::string RenderBootPrintMessage(std::span<const uint8_t> frame);

}  // namespace pst
