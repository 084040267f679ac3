#pragma once

#include "CoreCode/MainControl.h"

namespace pst::test {

// Timings short enough for tests; the protocol's own time-outs stay as they are.
inline MainControlTiming FastTiming() {
    MainControlTiming t;
    t.cycleMs = 50;
    t.firstPollMs = 20;
    t.pollMs = 200;
    t.downloadStartMs = 10;
    t.modeChangeFirstMs = 10;
    t.modeChangeSecondMs = 10;
    t.offlineRoundMs = 10;
    t.nvRetryMs = 10;
    return t;
}

}  // namespace pst::test
