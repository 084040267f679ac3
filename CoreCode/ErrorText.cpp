#include "CoreCode/ErrorText.h"

#include "logging/TextTable.h"
#include "res/StringResources.h"

namespace pst {
namespace {

// String resources of the last-error table.
uint32_t LastErrorResource(int64_t code) {
    if (code >= 1 && code <= 10) return static_cast<uint32_t>(133 + code);
    if (code >= 100 && code <= 103) return static_cast<uint32_t>(144 + (code - 100));
    if (code >= 300 && code <= 307) return static_cast<uint32_t>(148 + (code - 300));
    return 0;
}

}  // namespace

std::string ErrorText(int64_t code) {
    std::string text;
    if (TextTable::Instance().GetText(code, text) && !text.empty()) return text;
    if (const uint32_t id = LastErrorResource(code)) {
        std::string_view resource = StringResource(id);
        if (!resource.empty()) return std::string(resource);
    }
    return "Error " + std::to_string(code);
}

std::string ResultText(int result) {
    std::string_view text = StringResource(175u + static_cast<uint32_t>(result));
    if (!text.empty()) return std::string(text);
    return "Result " + std::to_string(result);
}

}  // namespace pst
