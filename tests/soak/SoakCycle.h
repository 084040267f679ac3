#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "soak/SoakSetup.h"

namespace pst::soak {

// A step that ended with a code the tool reported.
struct StepFailure {
    std::string step;
    uint32_t code = 0;
    std::string text;  // the code's words, while the text table is there
};

struct CycleReport {
    int number = 0;
    uint64_t unplugAfter = 0;  // bytes after which the line is cut; 0 for none
    bool cut = false;          // whether it was
    double seconds = 0;
    std::vector<StepFailure> failures;
    // What must never happen: a wrong state after a reported success, a result that never
    // came, a thread left behind.
    std::vector<std::string> broken;

    bool Broken() const { return !broken.empty(); }
    bool Failed() const { return !failures.empty(); }
};

struct CycleOptions {
    int number = 0;
    uint64_t seed = 1;
    uint64_t unplugAfter = 0;
    // Told the name of each step as it begins, for the watchdog.
    std::function<void(const std::string& step)> onStep;
};

// One cycle against a terminal with its faults on: a download of the image set, then a write
// and a read of the NAM, MIP and Others pages, and the A-KEY. Every write that reports success
// is checked against the terminal's state, every read that does against a clean read of it.
CycleReport RunCycle(const SoakSetup& setup, const CycleOptions& options);

// The words for a code that a step reported.
std::string CodeText(uint32_t code);

}  // namespace pst::soak
