#pragma once

#include "CoreCode/MainControl.h"

namespace pst::test {

// Every answer wait of the device core set to `ms`: for a test that meets silence on purpose
// and should not wait out the protocol's seconds for it.
inline void ShortenAnswerWaits(MainControlTiming& t, uint32_t ms) {
    t.dldWaitMs = t.generationQueryMs = t.headerQueryMs = t.nvAccessMs = t.nvTransferMs =
        t.spcUnlockMs = t.versionQueryMs = t.prlFragmentMs = t.modeQueryMs = t.reconnectWaitMs = ms;
}

// Pauses short enough for tests; the answer waits stay the protocol's, so that a loaded machine
// does not turn a slow answer into silence.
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
    t.stateRoundMs = 50;
    return t;
}

}  // namespace pst::test
