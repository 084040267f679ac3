#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "CoreCode/platform/EventFd.h"
#include "sim/FaultPlan.h"
#include "sim/LineFraming.h"
#include "sim/LinePacer.h"
#include "sim/PseudoTerminal.h"
#include "sim/VirtualTerminal.h"

namespace pst::sim {

enum class LineEvent { kUp, kCut };

struct SimOptions {
    TerminalState state;
    std::string statePath;  // where every change is saved; empty saves nothing
    Generation generation = Generation::kLegacy;
    bool forcedBoot = false;
    uint32_t baud = 0;  // 0: no pacing
    uint32_t latencyMs = 0;
    // How long the terminal answers nothing while it restarts: after it switched into its boot
    // loader (0x3A) and after a reset.
    uint32_t restartMs = 0;
    // How long it answers nothing after the first reset from its application once a download
    // wrote images, the reset that ends the download (longer on a real terminal, which sets up
    // its new software then), when given; else restartMs.
    std::optional<uint32_t> settlingRestartMs;
    // NV and PRL writes wait for the SPC, as on a real terminal.
    bool spcLock = false;
    // The maker's subsystem 201; without it the terminal is any maker's CDMA terminal.
    bool makerSubsystem = true;
    FaultOptions faults;
    // Called when the line comes up (in Start, and on the server's thread after a replug) and
    // when a fault cuts it.
    std::function<void(LineEvent, const std::string& linkPath)> onLine;
    // Called on the server's thread when the state cannot be saved or the line cannot be made.
    std::function<void(const std::string& message)> onError;
};

// Serves the virtual terminal on a pseudo-terminal from one thread: frames in, answers out,
// with the pacing, latency and faults the options ask for.
class SimServer {
public:
    explicit SimServer(SimOptions options);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Makes the line, points `linkPath` at it and starts serving; throws std::runtime_error
    // when the line cannot be made.
    void Start(const std::string& linkPath);
    // Ends the thread and removes the line; safe to call more than once.
    void Stop();
    // The terminal loses power and starts again, the line staying up; returns once it has.
    // It then answers nothing for `quietMs`, by default its restart time.
    void PowerCycle(std::optional<uint32_t> quietMs = std::nullopt);
    // Whether a boot-loader packet was held back by the holdAtPacket fault within the time.
    bool WaitHolding(std::chrono::milliseconds timeout);
    // The held packets are taken again from the next one on.
    void ReleaseHold();

private:
    using Clock = std::chrono::steady_clock;
    struct Outgoing {
        Clock::time_point releaseAt;
        std::vector<uint8_t> frame;
        size_t sent = 0;
    };
    struct Wake {
        std::optional<Clock::time_point> at;
        bool writable = false;
        void Until(Clock::time_point t) { at = at ? std::min(*at, t) : t; }
    };

    void Run();
    void PumpOutput(Clock::time_point now, Wake& wake);
    void ReadInput(Clock::time_point now);
    void Process(std::span<const uint8_t> request, Clock::time_point now);
    void Queue(std::span<const uint8_t> packet, Clock::time_point releaseAt);
    void SaveState();
    // Bytes that may still cross before the line is cut.
    size_t UnplugLimit(size_t wanted) const;
    void CountLineBytes(size_t count, Clock::time_point now);
    void Cut(Clock::time_point now);
    void Plug(Clock::time_point now);
    void Report(const std::string& message);
    void TakePowerCycle();

    SimOptions m_options;
    VirtualTerminal m_terminal;
    FaultPlan m_faults;
    LinePacer m_inPacer;
    LinePacer m_outPacer;
    FrameReader m_reader;
    std::unique_ptr<PseudoTerminal> m_pty;
    std::deque<Outgoing> m_out;
    std::string m_linkPath;
    uint64_t m_lineBytes = 0;
    bool m_unplugArmed = false;
    std::optional<Clock::time_point> m_replugAt;
    Clock::time_point m_quietUntil{};  // requests before it are lost: the terminal restarts
    EventFd m_stop;
    EventFd m_powerCycle;
    std::mutex m_powerMutex;
    std::condition_variable m_powerDone;
    uint64_t m_powerCyclesAsked = 0;
    uint64_t m_powerCyclesDone = 0;
    std::optional<uint32_t> m_powerCycleQuietMs;
    std::mutex m_holdMutex;
    std::condition_variable m_holdChanged;
    bool m_holding = false;
    bool m_holdReleased = false;
    std::thread m_thread;
};

}  // namespace pst::sim
