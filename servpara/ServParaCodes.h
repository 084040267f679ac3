#pragma once

#include <cstdint>

namespace pst {

// Codes the parameter pages throw or return; each is also a text number of the text table.
inline constexpr uint32_t kErrFileNotFound = 20017;
inline constexpr uint32_t kErrPrlFileInvalid = 25003;
inline constexpr uint32_t kErrAKeyLength = 21100;
inline constexpr uint32_t kErrAKeyTooLarge = 21101;

inline constexpr uint32_t kCaptionInformation = 20019;
inline constexpr uint32_t kTextMipUpdate = 28000;
inline constexpr uint32_t kTextMipAdd = 28001;
inline constexpr uint32_t kTextAskEmptySecret = 28002;
inline constexpr uint32_t kTextProfilesFull = 28003;
inline constexpr uint32_t kTextSecretsAwaited = 28004;  // %s: the profiles
inline constexpr uint32_t kTextAskDeleteUnknownSecrets = 28005;

}  // namespace pst
