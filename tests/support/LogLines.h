#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace pst::test {

// The CR LF ended lines of a log text; a last line without its CR LF is returned with the
// marker "<unterminated>" in front, so that a comparison shows it.
inline std::vector<std::string> CrLfLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        size_t end = text.find("\r\n");
        if (end == std::string_view::npos) {
            lines.push_back("<unterminated>" + std::string(text));
            break;
        }
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
    return lines;
}

// Whether the text has the shape: each '9' of the shape stands for one decimal digit, every
// other character for itself.
inline bool HasShape(std::string_view text, std::string_view shape) {
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (shape[i] == '9' ? !digit : text[i] != shape[i]) return false;
    }
    return true;
}

}  // namespace pst::test
