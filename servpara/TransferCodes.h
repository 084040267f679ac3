#pragma once

#include <cstdint>

#include "logging/TextIds.h"

namespace pst {

// Codes the terminal transfers raise besides the main control object's own; each is also a
// text number of the text table.
inline constexpr uint32_t kErrWindowSpcRejected = text_id::ERR_RESP_LOCKED;
inline constexpr uint32_t kErrSpcEmpty = text_id::SPC_EMPTY;
inline constexpr uint32_t kErrSpcRejected = text_id::SPC_REJECTED;
inline constexpr uint32_t kErrSpcInvalid = text_id::SPC_INVALID;
inline constexpr uint32_t kErrSpcNoAnswer = text_id::SPC_NO_ANSWER;
inline constexpr uint32_t kErrSpcProbeNoAnswer = text_id::SPC_PROBE_NO_ANSWER;

// A raised code with these bits set carries a main control result code in its low 16 bits.
inline constexpr uint32_t kResultCodeBits = 0xFFFF0000;
inline constexpr uint32_t ResultCodeError(int result) {
    return kResultCodeBits | (static_cast<uint32_t>(result) & 0xFFFF);
}
inline constexpr bool CarriesResultCode(uint32_t code) { return code >= 0x10000; }
inline constexpr int ResultOf(uint32_t code) { return static_cast<int>(code & 0xFFFF); }

// Operation log entries and texts of the transfers.
inline constexpr uint32_t kTextResultCodeFormat = text_id::RESULT_CODE_FORMAT;
inline constexpr uint32_t kLogWriteNam = text_id::LOG_WRITE_NAM;
inline constexpr uint32_t kLogReadNam = text_id::LOG_READ_NAM;
inline constexpr uint32_t kLogWriteAKey = text_id::LOG_WRITE_AKEY;
inline constexpr uint32_t kLogWritePrl = text_id::LOG_WRITE_PRL;
inline constexpr uint32_t kTextReadTableDone = text_id::READ_TABLE_DONE;
inline constexpr uint32_t kTextAKeyWritten = text_id::AKEY_WRITTEN;
inline constexpr uint32_t kTextPrlWritten = text_id::PRL_WRITTEN;
inline constexpr uint32_t kTextWriteTableDone = text_id::WRITE_TABLE_DONE;
inline constexpr uint32_t kTextMruCleared = text_id::MRU_CLEARED;
inline constexpr uint32_t kTextPrlSaved = text_id::PRL_SAVED;
inline constexpr uint32_t kTextPrlReadFailed = text_id::PRL_READ_FAILED;
inline constexpr uint32_t kTextPrlFileCreateFailed = text_id::PRL_FILE_CREATE_FAILED;

}  // namespace pst
