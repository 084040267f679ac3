#include "soak/SoakTerminal.h"

#include <stdexcept>

namespace pst::soak {
namespace {

constexpr uint32_t kLinkBaud = 115200;
// The terminal is silent this long after it switched into its boot loader or was reset.
constexpr uint32_t kRestartMs = 200;

}  // namespace

SoakTerminal::SoakTerminal(const SoakSetup& setup, sim::FaultOptions faults)
    : m_setup(setup), m_faults(std::move(faults)), m_line(setup.LinePath("line")) {
    Start(setup.StateForCycle());
}

SoakTerminal::~SoakTerminal() {
    if (m_server) m_server->Stop();
}

void SoakTerminal::Start(sim::TerminalState state) {
    sim::SimOptions options;
    options.state = std::move(state);
    options.statePath = m_setup.StatePath();
    options.spcLock = true;
    options.restartMs = kRestartMs;
    options.faults = m_faults;
    options.onLine = [this](sim::LineEvent event, const std::string&) {
        if (event == sim::LineEvent::kCut) m_cut = true;
    };
    options.onError = [this](const std::string& message) {
        std::lock_guard lock(m_errorMutex);
        m_errors.push_back(message);
    };
    // Saved at once, so the state file always holds what the terminal holds.
    options.state.Save(m_setup.StatePath());
    m_server = std::make_unique<sim::SimServer>(std::move(options));
    m_server->Start(m_line);
}

void SoakTerminal::PowerCycle() {
    m_server->Stop();
    m_server.reset();
    if (m_cut) m_faults.unplugAfter = 0;
    ++m_faults.seed;
    Start(m_setup.Saved());
}

std::vector<std::string> SoakTerminal::TakeErrors() {
    std::lock_guard lock(m_errorMutex);
    return std::exchange(m_errors, {});
}

CleanTerminal::CleanTerminal(const sim::TerminalState& state, const std::string& line)
    : m_server([&] {
          sim::SimOptions options;
          options.state = state;
          options.spcLock = true;
          return options;
      }()) {
    m_server.Start(line);
    m_control.Port().SetOverride(line);
    int error = 0;
    if (!m_control.Link().Open(m_control.Port().Open(kLinkBaud, error)))
        throw std::runtime_error("the clean copy of the terminal cannot be reached (code " +
                                 std::to_string(error) + ")");
}

CleanTerminal::~CleanTerminal() {
    m_control.Link().Close();
    m_server.Stop();
}

}  // namespace pst::soak
