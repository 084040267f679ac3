#pragma once

#include <string>

#include "CoreCode/platform/UniqueFd.h"

namespace pst::sim {

// A pseudo-terminal whose slave a symbolic link points at. The sim keeps a slave descriptor of
// its own open, in raw mode, so the master never sees a hang-up while no host has the line open
// and one host can follow another.
class PseudoTerminal {
public:
    // Makes the pty and points `linkPath` at its slave (replacing an earlier link, never any
    // other file); throws std::runtime_error on failure.
    explicit PseudoTerminal(const std::string& linkPath);
    // Closes both ends and removes the link if it still points at this slave.
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int Master() const { return m_master.Get(); }
    const std::string& SlavePath() const { return m_slavePath; }

private:
    std::string m_linkPath;
    std::string m_slavePath;
    UniqueFd m_master;
    UniqueFd m_slave;
};

}  // namespace pst::sim
