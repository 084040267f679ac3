#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pst {

inline constexpr std::string_view kToolTitle = "MV215 PST Tool";

// The compiled-in string resources (captions, older messages, the 32xxx and 57xxx texts);
// empty for an id without a string.
std::string_view StringResource(uint32_t id);

struct StringResourceEntry {
    uint32_t id;
    std::string_view text;
};
// The whole table, sorted by id.
std::span<const StringResourceEntry> StringResourceTable();

}  // namespace pst
