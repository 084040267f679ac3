#pragma once

#include <cstdint>

namespace pst {

// A Yes/No question to the user, by text numbers; the desktop program shows it as a message
// box with the information icon, a script answers it by itself.
class IQuestion {
public:
    virtual ~IQuestion() = default;
    // True for Yes.
    virtual bool AskYesNo(uint32_t text, uint32_t caption) = 0;
};

}  // namespace pst
