#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CoreCode/MainControl.h"
#include "sim/SimServer.h"
#include "soak/SoakSetup.h"

namespace pst::soak {

// The terminal of a cycle: the saved state on a line of its own, with the cycle's faults.
class SoakTerminal {
public:
    SoakTerminal(const SoakSetup& setup, sim::FaultOptions faults);
    ~SoakTerminal();

    const std::string& Line() const { return m_line; }
    // Whether the cycle's cut has come.
    bool WasCut() const { return m_cut; }
    // Switches the terminal off and on again: a new line, its state as saved, the faults of the
    // cycle; a cut that has not come yet comes as far into the new line.
    void PowerCycle();
    // What the server reported on its own thread (a state it could not save, a line it could
    // not make).
    std::vector<std::string> TakeErrors();

private:
    void Start(sim::TerminalState state);

    const SoakSetup& m_setup;
    sim::FaultOptions m_faults;
    std::string m_line;
    std::unique_ptr<sim::SimServer> m_server;
    std::atomic<bool> m_cut{false};
    std::mutex m_errorMutex;
    std::vector<std::string> m_errors;
};

// A fault-free copy of a terminal state on a line of its own, with a link to it: what a read
// there gives is what the terminal holds.
class CleanTerminal {
public:
    CleanTerminal(const sim::TerminalState& state, const std::string& line);
    ~CleanTerminal();
    CleanTerminal(const CleanTerminal&) = delete;
    CleanTerminal& operator=(const CleanTerminal&) = delete;

    MainControl& Control() { return m_control; }

private:
    sim::SimServer m_server;
    MainControl m_control;
};

}  // namespace pst::soak
