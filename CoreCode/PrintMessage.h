#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pst {

// A terminal debug message (0x1F, exactly 87 bytes):
//   0 command, 1-2 line (non-zero), 3-4 level, 5-16 three 32-bit arguments,
//   17-40 source file, 41-86 printf-style format (both zero-padded), all little-endian.
// Rendered as "file(line) Llevel: text"; empty when the frame is not such a message.
inline constexpr size_t kDiagPrintMessageSize = 87;
std::string RenderDiagPrintMessage(std::span<const uint8_t> frame);

// A boot-loader trace (0xFE): byte 1 is the length n of the format starting at byte 2, and
// three big-endian 32-bit arguments follow at n + 3, n + 7 and n + 11. Empty when the frame is
// too short to hold all of it.
std::string RenderBootPrintMessage(std::span<const uint8_t> frame);

}  // namespace pst
