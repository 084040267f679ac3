#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "sim/FactoryNv.h"
#include "sim/SimServer.h"

namespace pst::test {

// Puts shared secrets into a MIP profile slot (item 466), as a terminal set up before holds.
inline void PutSharedSecrets(sim::TerminalState& state, uint8_t slot, const std::string& ha,
                             const std::string& aaa) {
    sim::NvData data{};
    data[0] = slot;
    data[1] = static_cast<uint8_t>(ha.size());
    std::copy(ha.begin(), ha.end(), data.begin() + 2);
    data[18] = static_cast<uint8_t>(aaa.size());
    std::copy(aaa.begin(), aaa.end(), data.begin() + 19);
    state.nv.Put({466, slot}, data);
}

// Three MIP profiles in use (the factory's first, "p@mip" in slots 1 and 2) and shared
// secrets for the first: what a write of one profile must leave as it is.
inline void PutThreeMipProfiles(sim::TerminalState& state) {
    sim::NvData count{};
    count[0] = 3;
    state.nv.Put({463, -1}, count);
    for (uint8_t slot : {1, 2}) {
        sim::NvData profile{};
        profile[0] = slot;
        profile[1] = 5;
        std::copy_n("p@mip", 5, profile.begin() + 2);
        state.nv.Put({465, slot}, profile);
    }
    PutSharedSecrets(state, 0, "ha", "aaa");
}

// A virtual terminal with the factory's NV values that takes NV and PRL writes only after its
// SPC; what it keeps is read back from its state file.
class LockedTerminal {
public:
    using Adjust = std::function<void(sim::TerminalState&)>;
    // Sets how the terminal answers: its latency, how long it stays quiet after a power cycle.
    using Tune = std::function<void(sim::SimOptions&)>;

    LockedTerminal(std::string link, std::string statePath, const std::string& spc,
                   sim::FaultOptions faults = {}, const Adjust& adjust = {}, const Tune& tune = {})
        : m_link(std::move(link)), m_statePath(std::move(statePath)) {
        sim::SimOptions options;
        options.state.spc = spc;
        options.state.nv.ReplaceValues(sim::FactoryNvItems());
        if (adjust) adjust(options.state);
        options.state.Save(m_statePath);
        options.statePath = m_statePath;
        options.spcLock = true;
        options.faults = std::move(faults);
        if (tune) tune(options);
        m_server = std::make_unique<sim::SimServer>(std::move(options));
        m_server->Start(m_link);
    }
    ~LockedTerminal() { m_server->Stop(); }
    LockedTerminal(const LockedTerminal&) = delete;
    LockedTerminal& operator=(const LockedTerminal&) = delete;

    const std::string& Link() const { return m_link; }
    // Loses power and starts again: it answers nothing for its restart time.
    void PowerCycle() { m_server->PowerCycle(); }
    sim::TerminalState State() const { return sim::TerminalState::Load(m_statePath); }

private:
    std::string m_link;
    std::string m_statePath;
    std::unique_ptr<sim::SimServer> m_server;
};

}  // namespace pst::test
