#pragma once

#include <cstdint>

namespace pst {

// Codes the terminal transfers raise besides the main control object's own; each is also a
// text number of the text table.
inline constexpr uint32_t kErrWindowSpcRejected = 1003;
inline constexpr uint32_t kErrSpcEmpty = 21114;
inline constexpr uint32_t kErrSpcRejected = 21115;
inline constexpr uint32_t kErrSpcInvalid = 21116;
inline constexpr uint32_t kErrSpcNoAnswer = 21117;

// A raised code with these bits set carries a main control result code in its low 16 bits.
inline constexpr uint32_t kResultCodeBits = 0xFFFF0000;
inline constexpr uint32_t ResultCodeError(int result) {
    return kResultCodeBits | (static_cast<uint32_t>(result) & 0xFFFF);
}
inline constexpr bool CarriesResultCode(uint32_t code) { return code >= 0x10000; }
inline constexpr int ResultOf(uint32_t code) { return static_cast<int>(code & 0xFFFF); }

// Operation log entries and texts of the transfers.
inline constexpr uint32_t kTextResultCodeFormat = 311;
inline constexpr uint32_t kLogWriteNam = 21020;
inline constexpr uint32_t kLogReadNam = 21023;
inline constexpr uint32_t kLogWriteAKey = 21037;
inline constexpr uint32_t kLogWritePrl = 21038;
inline constexpr uint32_t kTextReadTableDone = 21050;
inline constexpr uint32_t kTextAKeyWritten = 21051;
inline constexpr uint32_t kTextPrlWritten = 21052;
inline constexpr uint32_t kTextWriteTableDone = 21053;
inline constexpr uint32_t kTextMruCleared = 25001;
inline constexpr uint32_t kTextPrlSaved = 25020;
inline constexpr uint32_t kTextPrlReadFailed = 25021;
inline constexpr uint32_t kTextPrlFileCreateFailed = 25022;

}  // namespace pst
