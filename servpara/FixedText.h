#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

namespace pst {

// The text of a NUL-padded character field: its characters up to the first NUL.
inline std::string FixedText(std::span<const char> field) {
    return std::string(field.begin(), std::find(field.begin(), field.end(), '\0'));
}

// Clears the field and copies the text in, cut to the field's size.
inline void StoreFixedText(std::span<char> field, std::string_view text) {
    std::fill(field.begin(), field.end(), '\0');
    std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
}

}  // namespace pst
