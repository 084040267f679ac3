#pragma once

#include <cstdint>

#include "logging/TextIds.h"

namespace pst {

// Codes the parameter pages throw or return; each is also a text number of the text table.
inline constexpr uint32_t kErrFileNotFound = text_id::FILE_NOT_FOUND;
inline constexpr uint32_t kErrPrlFileInvalid = text_id::PRL_FILE_INVALID;
inline constexpr uint32_t kErrAKeyLength = text_id::AKEY_LENGTH;
inline constexpr uint32_t kErrAKeyTooLarge = text_id::AKEY_TOO_LARGE;

inline constexpr uint32_t kCaptionInformation = text_id::CAPTION_INFORMATION;
inline constexpr uint32_t kTextMipUpdate = text_id::MIP_UPDATE;
inline constexpr uint32_t kTextMipAdd = text_id::MIP_ADD;
inline constexpr uint32_t kTextAskEmptySecret = text_id::MIP_ASK_EMPTY_SECRET;
inline constexpr uint32_t kTextProfilesFull = text_id::MIP_PROFILES_FULL;
inline constexpr uint32_t kTextSecretsAwaited = text_id::MIP_SECRETS_AWAITED;  // %s: the profiles
inline constexpr uint32_t kTextAskDeleteUnknownSecrets = text_id::MIP_ASK_DELETE_SECRETS;

}  // namespace pst
