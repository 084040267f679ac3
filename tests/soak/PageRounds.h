#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CoreCode/MainControl.h"
#include "sim/TerminalState.h"
#include "soak/SoakSetup.h"

namespace pst::soak {

// What a page shows, as the keys of its parameter file and the few fields a file never holds.
using PageSnapshot = std::map<std::string, std::string>;

// The first key in which two snapshots differ, told with the names of the two; empty when they
// are equal.
std::string SnapshotDifference(const PageSnapshot& expected, const std::string& expectedName,
                               const PageSnapshot& actual, const std::string& actualName);

// One page's part of a cycle: the cycle's values entered on a page and written to the terminal
// as the window's "Write Current Table" does, and a fresh page read back as "Read Current
// Table" does. Write and Read raise the transfers' uint32_t codes.
class PageRound {
public:
    virtual ~PageRound() = default;
    virtual std::string Name() const = 0;
    virtual void Write(MainControl& control) = 0;
    // What the page held when it was written.
    virtual PageSnapshot Written() const = 0;
    virtual PageSnapshot Read(MainControl& control) const = 0;
    // Where the terminal's copy of a secret that was written differs from it: the secrets are
    // never read back, so the terminal's state tells.
    virtual std::vector<std::string> SecretMismatches(const sim::TerminalState&) const {
        return {};
    }
};

std::unique_ptr<PageRound> MakeNamRound(const SoakSetup& setup, int cycle);
std::unique_ptr<PageRound> MakeMipRound(const SoakSetup& setup, int cycle);

// The Others page also writes its A-KEY, its own action beside the table.
class OthersRound : public PageRound {
public:
    virtual void WriteAKey(MainControl& control) = 0;
    virtual std::vector<std::string> AKeyMismatches(const sim::TerminalState& state) const = 0;
};
std::unique_ptr<OthersRound> MakeOthersRound(const SoakSetup& setup, int cycle);

}  // namespace pst::soak
