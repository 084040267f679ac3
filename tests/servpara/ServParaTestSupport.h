#pragma once

#include <cstdint>

namespace pst::test {

// The uint32_t code that `action` throws, or 0 when it throws none.
template <class Action>
uint32_t ThrownCode(Action&& action) {
    try {
        action();
    } catch (uint32_t code) {
        return code;
    }
    return 0;
}

// A copy of a packed record field, which the assertion macros may not bind a reference to.
template <class T>
constexpr T Field(T value) {
    return value;
}

}  // namespace pst::test
