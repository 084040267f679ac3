#pragma once

#include <string>
#include <string_view>

namespace pst::test {

// The conversion letters of a text in the form SafeFormat fills; '?' for a '%' that it would
// leave as text.
inline std::string Conversions(std::string_view text) {
    std::string kinds;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && (text[j] == '-' || text[j] == '0')) ++j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9' && j - i < 4) ++j;
        const bool known =
            j < text.size() && std::string_view("sdiuxX").find(text[j]) != std::string_view::npos;
        kinds.push_back(known ? text[j] : '?');
        i = j;
    }
    return kinds;
}

}  // namespace pst::test
